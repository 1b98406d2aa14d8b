// The small POSIX pieces that the core's readers and writers share.
#ifndef _WIN32

#include "core/io/PosixFile.h"

#include "core/io/AtomicFile.h"
#include "core/io/AtomicFileSteps.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pellavo {

TFileKind KindOf(mode_t mode) {
    if (S_ISREG(mode))
        return TFileKind::Regular;
    if (S_ISDIR(mode))
        return TFileKind::Directory;
    if (S_ISFIFO(mode))
        return TFileKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return TFileKind::Device;
    if (S_ISSOCK(mode))
        return TFileKind::Socket;
    return TFileKind::Other;
}

TFileIdentity IdentityOfStat(const struct stat& st) {
    TFileIdentity identity;
    identity.Exists = true;
    identity.Device = static_cast<unsigned long long>(st.st_dev);
    identity.Inode = static_cast<unsigned long long>(st.st_ino);
    identity.Size = static_cast<unsigned long long>(st.st_size);
    identity.ModifiedSeconds = static_cast<long long>(st.st_mtim.tv_sec);
    identity.ModifiedNanoseconds = static_cast<long long>(st.st_mtim.tv_nsec);
    return identity;
}

namespace {

// Calls `io` (pread or pwrite) until `size` bytes at `offset` are done, past interruptions:
// the bytes done, fewer at the end of a file; -1 on an error.
template <typename TIo, typename TByte>
ssize_t AllAt(TIo io, int fd, TByte* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = io(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

bool WriteAllAt(int fd, std::string_view data, off_t offset) {
    return AllAt(::pwrite, fd, data.data(), data.size(), offset) ==
           static_cast<ssize_t>(data.size());
}

bool ReadAllAt(int fd, std::string& out) {
    const ssize_t done = AllAt(::pread, fd, out.data(), out.size(), 0);
    if (done < 0)
        return false;
    out.resize(static_cast<std::size_t>(done));
    return true;
}

std::size_t NameMaxOf(int dirFd) {
    const long max = ::fpathconf(dirFd, _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : 255;
}

bool ReadExactlyAt(int fd, std::string& out, off_t offset) {
    return AllAt(::pread, fd, out.data(), out.size(), offset) == static_cast<ssize_t>(out.size());
}

std::string DirOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {
// Whether the open file still has the name `name` in the folder.
bool StillNamed(int dirFd, const std::string& name, int fd) {
    struct stat named {};
    struct stat open {};
    return ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}
} // namespace

TFd MakeLockedTemp(int dirFd, const std::string& name, mode_t mode, std::string& tempName) {
    const std::size_t nameMax = NameMaxOf(dirFd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempName = TempFileName(name, RandomTag(), nameMax);
        TFd fd(::openat(dirFd, tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!fd.Valid()) {
            if (errno != EEXIST)
                return fd;
            continue;
        }
        if (::flock(fd.Get(), LOCK_EX) != 0) {
            const int error = errno;
            ::unlinkat(dirFd, tempName.c_str(), 0);
            errno = error;
            return TFd();
        }
        // Until it was locked, a tidy-up may have taken it for a killed write's and removed it.
        if (StillNamed(dirFd, tempName, fd.Get()))
            return fd;
    }
    errno = EEXIST;
    return TFd();
}

namespace {
// Another file's temporary file is left alone while this young: it may belong to a program that
// names its files as this one does but does not lock them.
constexpr time_t OtherTempMinimumAge = 60;

// Whether a tidy-up may remove the temporary file `st` describes, of one of the files it names
// or of any other file.
bool MayRemove(const struct stat& st, const TStaleTemps& which, bool ofThisFile, time_t now) {
    if (!S_ISREG(st.st_mode))
        return false;
    if (ofThisFile)
        return st.st_uid == ::geteuid() || st.st_uid == which.Owner;
    return which.OfOtherFiles && st.st_uid == ::geteuid() &&
           now - st.st_mtim.tv_sec >= OtherTempMinimumAge;
}
} // namespace

void RemoveStaleTemps(int dirFd, const TStaleTemps& which) {
    // Nothing can be removed from a folder this user may not write: it is not even listed.
    if (::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return;
    const std::size_t nameMax = NameMaxOf(dirFd);
    const int listFd = ::dup(dirFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    std::vector<std::pair<std::string, bool>> stale; // and whether it is of a file named
    while (const dirent* entry = ::readdir(dir)) {
        const auto ofThisFile = [&](const std::string& name) {
            return IsTempFileOf(entry->d_name, name, nameMax);
        };
        if (std::any_of(which.Names.begin(), which.Names.end(), ofThisFile))
            stale.emplace_back(entry->d_name, true);
        else if (which.OfOtherFiles && IsTempFile(entry->d_name))
            stale.emplace_back(entry->d_name, false);
    }
    ::closedir(dir);
    const time_t now = ::time(nullptr);
    for (const auto& [entry, ofThisFile] : stale) {
        const TFd fd(
            ::openat(dirFd, entry.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (fd.Valid() && ::fstat(fd.Get(), &st) == 0 && MayRemove(st, which, ofThisFile, now) &&
            ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry.c_str(), 0);
    }
}

} // namespace pellavo

#endif
