/*
 * Reads and writes the matrix pair as a fixed-size block of raw bytes, with writes going through
 * the atomic writer. It also builds the error messages and bare names shown for such files.
 */
#include "core/MatrixFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pellavo {

const char* const ReadPastEndOfFile = "Read past end of file";

namespace {
struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFileHandle = std::unique_ptr<std::FILE, TFileCloser>;
} // namespace

TMatrixReadResult ReadMatrixBlock(const std::string& fileName, TMatrixPair& target) {
    errno = 0;
    TFileHandle file(std::fopen(fileName.c_str(), "rb"));
    if (!file)
        return {false, 0, std::strerror(errno ? errno : ENOENT)};
    TMatrixPair block{};
    errno = 0;
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    // A short file's bytes replace the beginning of the target before the read fails.
    std::memcpy(target.data(), block.data(), got);
    // The read is Ok only for a full block. A short read reports the stream's error, or
    // ReadPastEndOfFile without one, and got says how many bytes arrived.
    if (got == block.size())
        return {true, got, {}};
    if (std::ferror(file.get()))
        return {false, got, std::strerror(errno ? errno : EIO)};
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
    // A colon counts as a separator too, so C:\m\pair.v2.mat gives pair.v2.
    const auto slash = path.find_last_of("\\/:");
#else
    const auto slash = path.find_last_of('/');
#endif
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // Only the last extension is removed; a name that is only an extension, such as .mat, becomes
    // empty.
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace pellavo
