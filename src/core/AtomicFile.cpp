/*
 * On POSIX systems, replaces a file's content by writing a uniquely named temporary file in the
 * target's directory, flushing it and renaming it over the target. Readers therefore see either
 * the old bytes or the new ones. Symlinks are followed first, so the link itself survives. Before
 * each step, a process-wide test hook is asked through InjectedFailure whether to fail. Any
 * failure after the temporary file exists closes and unlinks it.
 */
#include "core/AtomicFile.h"

#include "core/AtomicFileSteps.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pellavo {

namespace fs = std::filesystem;

namespace {
// The hook is a function-local static, so it exists on first use whichever unit sets or reads it
// first.
TAtomicWriteFault& Fault() {
    static TAtomicWriteFault fault;
    return fault;
}
} // namespace

std::string InjectedFailure(TAtomicWriteStep step) {
    return Fault() ? Fault()(step) : std::string();
}

void SetAtomicWriteFaultForTesting(TAtomicWriteFault fault) {
    Fault() = std::move(fault);
}

#ifndef _WIN32

namespace {
std::string SystemError(int error) {
    return std::strerror(error);
}

// The file that a write to `path` must replace: the end of a chain of symlinks.
fs::path ResolveTarget(const fs::path& path) {
    fs::path target = path;
    std::error_code ec;
    // The walk stops after 40 hops, so a cycle of links ends instead of looping. A link that
    // cannot be read leaves the last path reached.
    for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
        const fs::path link = fs::read_symlink(target, ec);
        if (ec)
            break;
        // A relative link is resolved against the link's own directory: /a/m.ini pointing to
        // ../b/m.ini gives /a/../b/m.ini.
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

std::string TempName(const fs::path& target) {
    static std::mt19937_64 random{std::random_device{}()};
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += digits[random() % 36];
    // For m.ini this gives a name like .m.ini.tmp-k3x9q0za, hidden, beside the target, with 36^8
    // possible suffixes.
    return "." + target.filename().string() + ".tmp-" + suffix;
}

bool WriteAll(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Closes and removes the temporary file; gives the failure to report.
TWriteResult Abandon(int fd, const fs::path& temp, std::string error) {
    if (fd >= 0)
        ::close(fd);
    ::unlink(temp.c_str());
    return {false, std::move(error)};
}
} // namespace

TWriteResult WriteFileAtomically(const std::string& path, std::string_view data) {
    const fs::path target = ResolveTarget(fs::path(path));
    // The temporary file sits in the target's directory so the final rename stays within one file
    // system.
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();

    struct stat existing {};
    const bool targetExists = ::stat(target.c_str(), &existing) == 0;
    if (targetExists && S_ISDIR(existing.st_mode))
        return {false, SystemError(EISDIR)};

    if (auto injected = InjectedFailure(TAtomicWriteStep::CreateTemp); !injected.empty())
        return {false, injected};
    fs::path temp;
    int fd = -1;
    // O_EXCL never opens an existing file. Only a name clash (EEXIST) is retried, up to 16 times;
    // any other error ends the write.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = dir / TempName(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return {false, SystemError(errno)};
    }
    if (fd < 0)
        return {false, SystemError(EEXIST)};

    if (targetExists) {
        // Keep the replaced file's permissions (and, where allowed, its owner).
        ::fchmod(fd, existing.st_mode & 07777);
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Not ours to change; the file then belongs to whoever writes it.
        }
    }

    if (auto injected = InjectedFailure(TAtomicWriteStep::Write); !injected.empty())
        return Abandon(fd, temp, injected);
    if (!WriteAll(fd, data))
        return Abandon(fd, temp, SystemError(errno));
    if (auto injected = InjectedFailure(TAtomicWriteStep::Flush); !injected.empty())
        return Abandon(fd, temp, injected);
    // The data reaches the disk before the rename points the name at it, so a crash cannot leave
    // the target holding partial bytes.
    if (::fsync(fd) != 0)
        return Abandon(fd, temp, SystemError(errno));
    // The descriptor is gone whether close succeeds or not, so -1 tells Abandon not to close it
    // again.
    if (::close(fd) != 0)
        return Abandon(-1, temp, SystemError(errno));
    if (auto injected = InjectedFailure(TAtomicWriteStep::Rename); !injected.empty())
        return Abandon(-1, temp, injected);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return Abandon(-1, temp, SystemError(errno));

    // Make the rename itself durable; a failure here loses nothing already written.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {true, {}};
}

#endif

} // namespace pellavo
