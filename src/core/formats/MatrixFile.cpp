/*
 * Reads and writes matrix files whose whole content is one pair's bytes, and builds the messages
 * and bare names shown for them. ReadMatrixBlock asks for at most the pair's size, copies whatever
 * arrived into the target, and reports a short file as a failure. WriteMatrixBlock passes the
 * pair's raw bytes to the atomic writer. The two message builders differ only in their verb.
 */
#include "core/formats/MatrixFile.h"

#include "core/io/FileAccess.h"

#include <cstring>

namespace pellavo {

const char* const ReadPastEndOfFile = "Read past end of file";

TMatrixReadResult ReadMatrixBlock(const std::string& fileName, TMatrixPair& target) {
    // Stop caps the read at 128 bytes without failing, so a longer file yields its first block.
    const TFileReadResult file = ReadRegularFile(fileName, target.size(), TOverCap::Stop);
    if (!file.Ok)
        return {false, 0, file.Error};
    // A short file's bytes replace the beginning of the target before the read fails.
    const std::size_t got = file.Data.size();
    std::memcpy(target.data(), file.Data.data(), got);
    if (got == target.size())
        return {true, got, {}};
    return {false, got, ReadPastEndOfFile};
}

TWriteResult WriteMatrixBlock(const std::string& fileName, const TMatrixPair& pair) {
    return WriteFileAtomically(
        fileName, std::string_view(reinterpret_cast<const char*>(pair.data()), pair.size()));
}

std::string ReadErrorMessage(const std::string& fileName, const std::string& cause) {
    return "Error reading file \"" + fileName + "\":\r\r" + cause;
}

std::string WriteErrorMessage(const std::string& fileName, const std::string& cause) {
    return "Error writing file \"" + fileName + "\":\r\r" + cause;
}

std::string BareFileName(const std::string& path) {
#ifdef _WIN32
    // On Windows a backslash or a drive colon also ends the folder part: "C:\m\a.xcm" gives "a".
    const auto slash = path.find_last_of("\\/:");
#else
    const auto slash = path.find_last_of('/');
#endif
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the last extension goes, after the folder is cut: "a.b.cqm" gives "a.b".
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace pellavo
