#pragma once
// Small pieces shared by the POSIX file code of the core: a descriptor that closes itself, and
// what a stat says about a file.
#ifndef _WIN32

#include "core/io/FileAccess.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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
[[nodiscard]] std::size_t NameMaxOf(int dirFd);
// Removes the temporary files of killed writes from the folder; those of live writes stay.
void RemoveStaleTemps(int dirFd, const std::string& name);
[[nodiscard]] TFileIdentity IdentityOfStat(const struct stat& st);

} // namespace pellavo

#endif
