// The POSIX side of reading files: open without waiting, look at what was opened, then read.
#ifndef _WIN32

#include "core/io/FileAccess.h"
#include "core/io/OldContentCopy.h"
#include "core/io/PosixFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellavo {

TFileIdentity IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return IdentityOfStat(st);
}

TFileReadResult ReadRegularFileInPieces(const std::string& path,
                                        const std::function<bool(std::string_view)>& take) {
    TFileReadResult result;
    RecoverInterruptedWrite(path); // a save killed half way is undone before the file is read
    // Non-blocking, so that opening a named pipe without a writer returns at once.
    const TFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        struct stat st {};
        // A socket cannot be opened at all: named by what it is, as the other special files.
        if (error == ENXIO && ::stat(path.c_str(), &st) == 0 &&
            KindOf(st.st_mode) != TFileKind::Regular) {
            result.NotRegular = true;
            result.Error = NotRegularFileMessage(KindOf(st.st_mode));
            return result;
        }
        result.Missing = error == ENOENT;
        result.NotRegular = error == EISDIR;
        result.Error = std::strerror(error);
        return result;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        result.Error = std::strerror(errno);
        return result;
    }
    if (const TFileKind kind = KindOf(st.st_mode); kind != TFileKind::Regular) {
        result.NotRegular = true;
        result.Error = NotRegularFileMessage(kind);
        return result;
    }
    result.Identity = IdentityOfStat(st);
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.Error = std::strerror(errno);
            return result;
        }
        if (got == 0 || !take(std::string_view(buffer.data(), static_cast<std::size_t>(got))))
            break;
    }
    result.Ok = true;
    return result;
}

} // namespace pellavo

#endif
