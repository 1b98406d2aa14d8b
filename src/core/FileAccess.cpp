/*
 * Provides the shared pieces of regular-file reading: identities that tell whether a file changed,
 * messages for paths that are not regular files, and a capped read. The capped read is built on
 * ReadRegularFileInPieces and appends each piece handed to its callback. Over the cap, it either
 * refuses the file or stops and marks the result truncated. Under Windows, identities and
 * piecewise reads come from std::filesystem and std::ifstream.
 */
#include "core/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <array>
#include <filesystem>
#include <fstream>
#endif

namespace pellavo {

// Every field must match, so a change in size, modification time, device or inode counts as a
// different file.
bool TFileIdentity::operator==(const TFileIdentity& other) const {
    return Exists == other.Exists && Device == other.Device && Inode == other.Inode &&
           Size == other.Size && ModifiedSeconds == other.ModifiedSeconds &&
           ModifiedNanoseconds == other.ModifiedNanoseconds;
}

std::string NotRegularFileMessage(TFileKind kind) {
    switch (kind) {
    case TFileKind::Directory:
        return std::strerror(EISDIR);
    case TFileKind::Pipe:
        return "Not a regular file: a named pipe";
    case TFileKind::Device:
        return "Not a regular file: a device";
    case TFileKind::Socket:
        return "Not a regular file: a socket";
    case TFileKind::Regular:
    case TFileKind::Other:
        break;
    }
    return "Not a regular file";
}

TFileReadResult ReadRegularFile(const std::string& path, std::size_t cap, TOverCap overCap,
                                const std::string& overCapMessage) {
    std::string data;
    // Room for the whole file at once: growing by doubling would hold up to three times its size.
    if (const TFileIdentity before = IdentityOf(path); before.Exists)
        data.reserve(static_cast<std::size_t>(std::min<unsigned long long>(before.Size, cap)));
    bool over = false;
    TFileReadResult result = ReadRegularFileInPieces(path, [&](std::string_view piece) {
        // The room never underflows, because data never grows past cap. With cap 100, a 150-byte
        // piece appends 100 bytes, sets over and ends the read.
        const std::size_t room = cap - data.size();
        data.append(piece.data(), piece.size() < room ? piece.size() : room);
        over = piece.size() > room;
        // Refuse keeps reading until a piece overflows, so an oversized file is caught. Stop also
        // ends the read as soon as the cap is filled exactly.
        return !over && (overCap == TOverCap::Refuse || data.size() < cap);
    });
    if (!result.Ok)
        return result;
    if (!over && data.size() == cap && overCap == TOverCap::Stop) {
        // The cap was reached exactly; whether more follows does not matter to the reader.
        over = result.Identity.Size > cap;
    }
    if (over && overCap == TOverCap::Refuse) {
        result.Ok = false;
        // An empty message falls back to the system's text for EFBIG.
        result.Error = overCapMessage.empty() ? std::strerror(EFBIG) : overCapMessage;
        return result;
    }
    result.Truncated = over;
    result.Data = std::move(data);
    return result;
}

#ifdef _WIN32
// Until the Windows file code has its own unit: the standard library's view of the file.
namespace {
namespace fs = std::filesystem;

TFileKind KindOf(fs::file_type type) {
    switch (type) {
    case fs::file_type::regular:
        return TFileKind::Regular;
    case fs::file_type::directory:
        return TFileKind::Directory;
    case fs::file_type::fifo:
        return TFileKind::Pipe;
    case fs::file_type::character:
    case fs::file_type::block:
        return TFileKind::Device;
    case fs::file_type::socket:
        return TFileKind::Socket;
    default:
        return TFileKind::Other;
    }
}
} // namespace

TFileIdentity IdentityOf(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::u8path(path);
    const auto size = fs::file_size(p, ec);
    // A missing path or a directory (which has no file size) yields a default identity with Exists
    // false.
    if (ec)
        return {};
    const auto time = fs::last_write_time(p, ec).time_since_epoch().count();
    TFileIdentity identity;
    identity.Exists = true;
    identity.Size = size;
    // Device, Inode and ModifiedSeconds stay zero here, so only size and the clock's raw tick
    // count track changes.
    identity.ModifiedNanoseconds = static_cast<long long>(time);
    return identity;
}

TFileReadResult ReadRegularFileInPieces(const std::string& path,
                                        const std::function<bool(std::string_view)>& take) {
    TFileReadResult result;
    std::error_code ec;
    const fs::file_status status = fs::status(fs::u8path(path), ec);
    if (status.type() == fs::file_type::not_found) {
        result.Missing = true;
        result.Error = std::strerror(ENOENT);
        return result;
    }
    // A status that failed for any reason other than not-found comes back as file_type::none, maps
    // to Other and is reported as not a regular file.
    if (const TFileKind kind = KindOf(status.type()); kind != TFileKind::Regular) {
        result.NotRegular = true;
        result.Error = NotRegularFileMessage(kind);
        return result;
    }
    result.Identity = IdentityOf(path);
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) {
        result.Error = std::strerror(errno ? errno : EACCES);
        return result;
    }
    std::array<char, 64 * 1024> buffer{};
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // End of file shows as a zero count. A callback returning false stops early, and that is
        // not an error.
        if (got == 0 || !take(std::string_view(buffer.data(), got)))
            break;
    }
    // Only bad() marks a failure, because eof and failbit are how the final partial read ends.
    if (in.bad()) {
        result.Error = std::strerror(EIO);
        return result;
    }
    result.Ok = true;
    return result;
}
#endif

} // namespace pellavo
