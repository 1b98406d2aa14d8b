#pragma once
// Small pieces shared by the POSIX file code of the core: a descriptor that closes itself, and
// what a stat says about a file.
#ifndef _WIN32

#include "core/io/FileAccess.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pellavo {

class TFd {
public:
    explicit TFd(int fd = -1) : Fd(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    TFd(TFd&& other) noexcept : Fd(other.Release()) {}
    TFd& operator=(TFd&& other) noexcept {
        if (this != &other) {
            Reset();
            Fd = other.Release();
        }
        return *this;
    }

    [[nodiscard]] int Get() const { return Fd; }
    [[nodiscard]] bool Valid() const { return Fd >= 0; }
    int Release() {
        const int fd = Fd;
        Fd = -1;
        return fd;
    }
    void Reset(int fd = -1) {
        if (Fd >= 0)
            ::close(Fd);
        Fd = fd;
    }

private:
    int Fd;
};

[[nodiscard]] TFileKind KindOf(mode_t mode);
// All of `data` written at `offset`; false with errno set.
[[nodiscard]] bool WriteAllAt(int fd, std::string_view data, off_t offset);
// Fills `out` from the start of the file, shortened to what the file holds; false with errno set.
[[nodiscard]] bool ReadAllAt(int fd, std::string& out);
// Fills `out` from `offset` on; false when the file holds less or cannot be read.
[[nodiscard]] bool ReadExactlyAt(int fd, std::string& out, off_t offset);
[[nodiscard]] std::size_t NameMaxOf(int dirFd);
[[nodiscard]] TFileIdentity IdentityOfStat(const struct stat& st);

// The folder of a path ("." for a bare name) and the name in it.
[[nodiscard]] std::string DirOf(const std::string& path);
[[nodiscard]] std::string NameOf(const std::string& path);

// Makes a new file in the folder under a fresh temporary name of `name` (TempFileName) and locks
// it, so that no tidy-up takes it for a killed write's. One that a tidy-up removed between its
// making and its lock is made again under another name. Invalid, with errno set, when none can
// be made.
[[nodiscard]] TFd MakeLockedTemp(int dirFd, const std::string& name, mode_t mode,
                                 std::string& tempName);

// Which temporary files of killed writes a tidy-up of a folder removes: those of the files named,
// made by this process's user or by those files' owner, at once; those of any other file, made
// by this process's user, once a minute old. A file that a live write holds locked, or that is
// no regular file, always stays.
struct TStaleTemps {
    std::vector<std::string> Names;
    uid_t Owner;
    bool OfOtherFiles = false;
};
void RemoveStaleTemps(int dirFd, const TStaleTemps& which);

} // namespace pellavo

#endif
