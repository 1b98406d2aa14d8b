#include "core/io/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pellavo {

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

std::string RegularFileError(const std::string& path) {
    // Opened as every reader opens it, and closed after the first piece.
    const TFileReadResult opened =
        ReadRegularFileInPieces(path, [](std::string_view) { return false; });
    return opened.Ok ? std::string() : opened.Error;
}

TFileReadResult ReadRegularFile(const std::string& path, std::size_t cap, TOverCap overCap,
                                const std::string& overCapMessage) {
    std::string data;
    // Room for the whole file at once: growing by doubling would hold up to three times its size.
    if (const TFileIdentity before = IdentityOf(path); before.Exists)
        data.reserve(static_cast<std::size_t>(std::min<unsigned long long>(before.Size, cap)));
    bool over = false;
    TFileReadResult result = ReadRegularFileInPieces(path, [&](std::string_view piece) {
        const std::size_t room = cap - data.size();
        data.append(piece.data(), piece.size() < room ? piece.size() : room);
        over = piece.size() > room;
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
        result.Error = overCapMessage.empty() ? std::strerror(EFBIG) : overCapMessage;
        return result;
    }
    result.Truncated = over;
    result.Data = std::move(data);
    return result;
}

} // namespace pellavo
