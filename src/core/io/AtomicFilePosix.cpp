// The POSIX side of the atomic writer.
#ifndef _WIN32

#include "core/io/AtomicFile.h"
#include "core/io/AtomicFileSteps.h"
#include "core/io/OldContentCopy.h"
#include "core/io/PosixFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace pellavo {

namespace {

std::string SystemError(int error) {
    return std::strerror(error);
}

// Where a write to a path ends: the folder, the file's name in it, and what is there now.
struct TTarget {
    std::string Dir;
    std::string Name;
    std::string Path;
    bool Exists = false;
    struct stat Stat {};
};

// Follows a chain of symlinks to the file that a write must replace; ELOOP for a loop.
std::optional<TTarget> ResolveTarget(const std::string& path, int& error) {
    std::string current = path;
    for (int hops = 0; hops <= 40; ++hops) {
        TTarget target;
        target.Path = current;
        target.Dir = DirOf(current);
        target.Name = NameOf(current);
        if (::lstat(current.c_str(), &target.Stat) != 0) {
            if (errno != ENOENT) {
                error = errno;
                return std::nullopt;
            }
            return target;
        }
        if (!S_ISLNK(target.Stat.st_mode)) {
            target.Exists = true;
            return target;
        }
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size() - 1);
        if (n < 0) {
            error = errno;
            return std::nullopt;
        }
        const std::string next(link.data(), static_cast<std::size_t>(n));
        current = next.front() == '/' ? next : target.Dir + "/" + next;
    }
    error = ELOOP;
    return std::nullopt;
}

// Why the target cannot be written at all; empty when it can.
std::string RefusalOf(const TTarget& target) {
    if (target.Exists) {
        if (const TFileKind kind = KindOf(target.Stat.st_mode); kind != TFileKind::Regular)
            return NotRegularFileMessage(kind);
    }
    if (auto injected = InjectedFailure(TAtomicWriteStep::CheckAccess); !injected.empty())
        return injected;
    // The permission bits, as this process's effective user and groups meet them.
    if (target.Exists && ::faccessat(AT_FDCWD, target.Path.c_str(), W_OK, AT_EACCESS) != 0)
        return SystemError(errno);
    return {};
}

bool MayWriteFolder(const TTarget& target) {
    return ::faccessat(AT_FDCWD, target.Dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Makes the file hold exactly `data`; the failure's text, or empty.
std::string PutContent(int fd, std::string_view data) {
    // Both writes begin where a piece of the content begins, so that a write that is killed
    // leaves each piece either old or new.
    const std::size_t piece = ContentPieceSize(data.size());
    const std::size_t half = data.size() / 2 / piece * piece;
    if (!WriteAllAt(fd, data.substr(0, half), 0))
        return SystemError(errno);
    if (auto injected = InjectedFailure(TAtomicWriteStep::HalfWritten); !injected.empty())
        return injected;
    if (!WriteAllAt(fd, data.substr(half), static_cast<off_t>(half)) ||
        ::ftruncate(fd, static_cast<off_t>(data.size())) != 0)
        return SystemError(errno);
    if (auto injected = InjectedFailure(TAtomicWriteStep::Write); !injected.empty())
        return injected;
    if (auto injected = InjectedFailure(TAtomicWriteStep::Flush); !injected.empty())
        return injected;
    if (::fsync(fd) != 0)
        return SystemError(errno);
    return {};
}

// Rewrites the file itself, so that its inode, links, mount and attributes all stay. A copy of
// the old content is made durable first, so that a write killed half way can be undone by the
// next read; the old content is put back at once when the new one cannot be written whole.
TWriteResult WriteInPlace(const TTarget& target, std::string_view data,
                          const TWriteOptions& options) {
    const TFd fd(
        ::open(target.Path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid())
        return {false, SystemError(errno)};
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return {false, SystemError(errno)};
    if (const TFileKind kind = KindOf(st.st_mode); kind != TFileKind::Regular)
        return {false, NotRegularFileMessage(kind)};
    // Held until the end, so that no other save reads the content this one is about to replace
    // or takes the place of its copy.
    if (!LockForWrite(fd.Get()))
        return {false, AnotherSaveGoingOn};
    if (options.Expected && IdentityOfStat(st) != *options.Expected)
        return {false, FileChangedMeanwhile, true};
    if (static_cast<unsigned long long>(st.st_size) > MaxInPlaceSize)
        return {false, SystemError(EFBIG)};
    std::string old(static_cast<std::size_t>(st.st_size), '\0');
    if (!ReadAllAt(fd.Get(), old))
        return {false, SystemError(errno)};
    std::string failure;
    std::optional<TOldContentCopy> copy = TOldContentCopy::Keep(
        target.Dir, target.Name, MayWriteFolder(target), fd.Get(), st, old, data, failure);
    if (!copy)
        return {false, failure};
    // Another program's write since the old content was read would be lost with it.
    struct stat now {};
    if (::fstat(fd.Get(), &now) != 0 || IdentityOfStat(now) != IdentityOfStat(st)) {
        copy->Drop();
        return {false, FileChangedMeanwhile, true};
    }
    failure = PutContent(fd.Get(), data);
    if (failure.empty()) {
        copy->Drop();
        return {true, {}};
    }
    if (!WriteAllAt(fd.Get(), old, 0) ||
        ::ftruncate(fd.Get(), static_cast<off_t>(old.size())) != 0 || ::fsync(fd.Get()) != 0) {
        failure += "; the old content could not be put back (" + SystemError(errno) +
                   "), it is kept in " + copy->Path();
        return {false, failure};
    }
    copy->Drop();
    return {false, failure};
}

// Copies the extended attributes (ACLs, security labels, ...) of the old file to the new one.
// False when one of them cannot be given to the new file.
bool CopyExtendedAttributes(const std::string& from, int toFd) {
#ifdef __linux__
    const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return size == 0 || errno == ENOTSUP;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    if (got < 0)
        return false;
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0)
            return false;
        std::string value(static_cast<std::size_t>(length), '\0');
        const ssize_t read = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (read < 0 ||
            ::fsetxattr(toFd, name, value.data(), static_cast<std::size_t>(read), 0) != 0)
            return false;
    }
#else
    (void)from;
    (void)toFd;
#endif
    return true;
}

// Gives the new file what belonged to the old one. False when something cannot be kept, so
// that the old file is rewritten in place instead.
bool KeepWhatBelongsToTheFile(const TTarget& target, int fd) {
    const struct stat& st = target.Stat;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0)
        return false;
    if (::fchmod(fd, st.st_mode & 07777) != 0)
        return false;
    return CopyExtendedAttributes(target.Path, fd);
}

// The new content's file until it takes the target's name. Where the system allows, it has no
// name at all until it is complete, so a write that is killed leaves nothing behind; otherwise
// it has a recognisable name and is locked while in use.
struct TTempFile {
    TFd Fd;
    std::string Name; // empty while unnamed
};

bool OpenUnnamed(int dirFd, TTempFile& temp, int& error) {
#ifdef O_TMPFILE
    // The unnamed file gets its name through /proc at the end; without /proc it cannot.
    if (InjectedFailure(TAtomicWriteStep::AnonymousTemp).empty() &&
        ::access("/proc/self/fd", X_OK) == 0) {
        temp.Fd.Reset(::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        if (temp.Fd.Valid())
            return true;
        error = errno;
        // Not offered by this system or filesystem: a named file does it.
        return !(errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    }
#endif
    (void)dirFd;
    (void)temp;
    error = 0;
    return false;
}

std::string OpenTemp(int dirFd, const std::string& name, TTempFile& temp) {
    if (auto injected = InjectedFailure(TAtomicWriteStep::CreateTemp); !injected.empty())
        return injected;
    int error = 0;
    if (OpenUnnamed(dirFd, temp, error)) {
        if (!temp.Fd.Valid())
            return SystemError(error);
        ::flock(temp.Fd.Get(), LOCK_EX); // held under the name it gets at the end
        return {};
    }
    temp.Fd = MakeLockedTemp(dirFd, name, 0666, temp.Name);
    if (temp.Fd.Valid())
        return {};
    temp.Name.clear();
    return SystemError(errno);
}

// Gives an unnamed temporary file a name, so that it can replace the target.
std::string NameTemp(int dirFd, const std::string& name, TTempFile& temp) {
    if (!temp.Name.empty())
        return {};
    const std::string self = "/proc/self/fd/" + std::to_string(temp.Fd.Get());
    for (int attempt = 0; attempt < 16 && temp.Name.empty(); ++attempt) {
        const std::string candidate = TempFileName(name, RandomTag(), NameMaxOf(dirFd));
        if (::linkat(AT_FDCWD, self.c_str(), dirFd, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
            temp.Name = candidate;
        else if (errno != EEXIST)
            return SystemError(errno);
    }
    return temp.Name.empty() ? SystemError(EEXIST) : std::string();
}

struct TSwapOutcome {
    int Error = 0;        // the system's error; nothing was moved
    bool Changed = false; // the target was not the expected file: left as another program made it
    std::string TheirsUnder; // where that file is when it could not be put back
};

// Puts the temporary file in the target's place. With an expected file the two are exchanged,
// so that what stood there at that very moment is looked at; if another program changed or
// replaced the file since it was read, its file is put back. A file that was to be missing is
// never replaced. Where the system cannot exchange, the target was looked at just before.
TSwapOutcome SwapIn(int dirFd, const std::string& temp, const std::string& name,
                    const TWriteOptions& options) {
#ifdef RENAME_EXCHANGE
    if (options.Expected) {
        const bool exists = options.Expected->Exists;
        if (::renameat2(dirFd, temp.c_str(), dirFd, name.c_str(),
                        exists ? RENAME_EXCHANGE : RENAME_NOREPLACE) == 0) {
            struct stat st {};
            if (!exists || (::fstatat(dirFd, temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                            IdentityOfStat(st) == *options.Expected)) {
                // The old file, as it was read; one left by a kill goes with the next tidy-up.
                if (exists && InjectedFailure(TAtomicWriteStep::Exchanged).empty())
                    ::unlinkat(dirFd, temp.c_str(), 0);
                return {};
            }
            if (::renameat2(dirFd, temp.c_str(), dirFd, name.c_str(), RENAME_EXCHANGE) == 0)
                return {0, true, {}};
            return {0, true, temp};
        }
        if (errno == EEXIST || errno == ENOENT)
            return {0, true, {}}; // made, or removed, meanwhile
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return {errno, false, {}};
        // A filesystem that cannot exchange: the look before the rename has to do.
    }
#else
    (void)options;
#endif
    if (::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0)
        return {errno, false, {}};
    return {};
}

enum class TReplaced { Yes, No, NeedsInPlace };

struct TReplaceOutcome {
    TReplaced Replaced = TReplaced::No;
    TWriteResult Failure;
};

TReplaceOutcome Fail(TWriteResult failure) {
    return {TReplaced::No, std::move(failure)};
}

// Writes a new file and renames it over the target.
TReplaceOutcome ReplaceByRename(const TTarget& target, std::string_view data,
                                const TWriteOptions& options) {
    const TFd dirFd(::open(target.Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.Valid())
        return Fail({false, SystemError(errno)});
    RemoveStaleTemps(dirFd.Get(),
                     {{target.Name}, target.Exists ? target.Stat.st_uid : ::geteuid(), true});
    TTempFile temp;
    if (std::string failure = OpenTemp(dirFd.Get(), target.Name, temp); !failure.empty())
        return Fail({false, failure});
    auto abandon = [&](TWriteResult failure) {
        if (!temp.Name.empty())
            ::unlinkat(dirFd.Get(), temp.Name.c_str(), 0);
        return Fail(std::move(failure));
    };
    if (target.Exists && !KeepWhatBelongsToTheFile(target, temp.Fd.Get())) {
        abandon({});
        return {TReplaced::NeedsInPlace, {}};
    }
    if (std::string failure = PutContent(temp.Fd.Get(), data); !failure.empty())
        return abandon({false, failure});
    if (options.Expected && IdentityOf(target.Path) != *options.Expected)
        return abandon({false, FileChangedMeanwhile, true});
    if (std::string failure = NameTemp(dirFd.Get(), target.Name, temp); !failure.empty())
        return abandon({false, failure});
    if (auto injected = InjectedFailure(TAtomicWriteStep::Rename); !injected.empty())
        return abandon({false, injected});
    const TSwapOutcome swapped = SwapIn(dirFd.Get(), temp.Name, target.Name, options);
    if (swapped.Error != 0) {
        abandon({});
        // A bind-mounted file cannot be renamed over, only written.
        if (swapped.Error == EBUSY && target.Exists)
            return {TReplaced::NeedsInPlace, {}};
        return Fail({false, SystemError(swapped.Error)});
    }
    if (swapped.Changed) {
        if (swapped.TheirsUnder.empty())
            return abandon({false, FileChangedMeanwhile, true});
        return Fail({false,
                     std::string(FileChangedMeanwhile) + " Its version is kept as " + target.Dir +
                         "/" + swapped.TheirsUnder + ".",
                     true});
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    ::fsync(dirFd.Get());
    return {TReplaced::Yes, {}};
}

} // namespace

std::string WriteRefusal(const std::string& path) {
    int error = 0;
    const std::optional<TTarget> target = ResolveTarget(path, error);
    if (!target)
        return SystemError(error);
    if (std::string refusal = RefusalOf(*target); !refusal.empty() || target->Exists)
        return refusal; // a file that may be written is, in place where its folder may not be
    // A new file is made in its folder, which has to be there and be writable.
    if (::faccessat(AT_FDCWD, target->Dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return SystemError(errno);
    return {};
}

TWriteResult WriteFileAtomically(const std::string& path, std::string_view data,
                                 const TWriteOptions& options) {
    RecoverInterruptedWrite(path);
    int error = 0;
    const std::optional<TTarget> target = ResolveTarget(path, error);
    if (!target)
        return {false, SystemError(error)};
    if (std::string refusal = RefusalOf(*target); !refusal.empty())
        return {false, refusal};
    if (options.Expected && !options.Expected->Exists && target->Exists)
        return {false, FileChangedMeanwhile, true};
    // A rename would split a hard link, and needs a folder the user may write.
    const bool inPlace = target->Exists && (target->Stat.st_nlink > 1 || !MayWriteFolder(*target));
    if (!inPlace) {
        TReplaceOutcome outcome = ReplaceByRename(*target, data, options);
        if (outcome.Replaced == TReplaced::Yes)
            return {true, {}};
        if (outcome.Replaced == TReplaced::No)
            return outcome.Failure;
    }
    return WriteInPlace(*target, data, options);
}

} // namespace pellavo

#endif
