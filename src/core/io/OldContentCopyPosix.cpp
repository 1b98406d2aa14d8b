// The old content's copy of an in-place write: a header naming the file (device and inode) and
// the new content it was replaced with (size and hash), then the old bytes. A copy that no
// process holds locked belongs to a write that was killed: a file that holds the new content
// whole keeps it, any other gets the old content back.
#ifndef _WIN32

#include "core/io/OldContentCopy.h"

#include "core/io/AtomicFile.h"
#include "core/io/AtomicFileSteps.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pellavo {

namespace {

constexpr std::string_view CopyMark = ".pellavo-old";
constexpr std::string_view HeaderTag = "pellavo old content 1 ";
constexpr std::size_t MaxHeaderSize = 128;

const char* const NoCopy = "The old content could not be kept while the file is rewritten: ";

// FNV-1a over the bytes, fed piece by piece.
class THash {
public:
    void Add(std::string_view bytes) {
        for (const char c : bytes)
            Value = (Value ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    [[nodiscard]] std::uint64_t Get() const { return Value; }

private:
    std::uint64_t Value = 14695981039346656037ull;
};

struct TCopyHeader {
    unsigned long long Device = 0, Inode = 0, NewSize = 0;
    std::uint64_t NewHash = 0;
};

std::string HeaderText(const struct stat& st, std::string_view next) {
    THash hash;
    hash.Add(next);
    char line[MaxHeaderSize];
    std::snprintf(line, sizeof line, "%s%llu %llu %llu %" PRIx64 "\n", HeaderTag.data(),
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino),
                  static_cast<unsigned long long>(next.size()), hash.Get());
    return line;
}

// The header of a copy and where its old content begins; nothing for any other file.
std::optional<TCopyHeader> ParseHeader(const std::string& copy, std::size_t& contentAt) {
    const std::size_t end = copy.find('\n');
    if (end == std::string::npos || end >= MaxHeaderSize ||
        copy.compare(0, HeaderTag.size(), HeaderTag) != 0)
        return std::nullopt;
    const std::string fields = copy.substr(HeaderTag.size(), end - HeaderTag.size());
    TCopyHeader header;
    if (std::sscanf(fields.c_str(), "%llu %llu %llu %" SCNx64, &header.Device, &header.Inode,
                    &header.NewSize, &header.NewHash) != 4)
        return std::nullopt;
    contentAt = end + 1;
    return header;
}

std::string BesideName(const std::string& name, std::size_t nameMax) {
    const std::size_t extra = 1 + CopyMark.size();
    return "." + name.substr(0, nameMax > extra ? nameMax - extra : 0) + std::string(CopyMark);
}

std::string StateName(const struct stat& st) {
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(st.st_ino)) + std::string(CopyMark);
}

// Makes the folder and those above it, for the user alone.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

std::string DirPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a live write holds the copy of that name.
bool CopyInUse(int dirFd, const std::string& name) {
    const TFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    return fd.Valid() && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0;
}

// Whether the open file holds exactly the content the header describes.
bool HoldsNewContent(int fd, const TCopyHeader& header) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<unsigned long long>(st.st_size) != header.NewSize)
        return false;
    std::string content(static_cast<std::size_t>(header.NewSize), '\0');
    if (!ReadAllAt(fd, content) || content.size() != header.NewSize)
        return false;
    THash hash;
    hash.Add(content);
    return hash.Get() == header.NewHash;
}

void RemoveCopy(int dirFd, const std::string& name) {
    ::unlinkat(dirFd, name.c_str(), 0);
    ::fsync(dirFd);
}

// Looks at one place where a copy of the file may be, and acts on what it finds there.
void RecoverFrom(const std::string& copyDir, const std::string& copyName, const std::string& target,
                 const struct stat& targetStat, const std::string& shown) {
    const TFd dirFd(::open(copyDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const TFd fd(dirFd.Valid() ? ::openat(dirFd.Get(), copyName.c_str(),
                                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)
                               : -1);
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) // none, or its write still goes on
        return;
    std::string copy(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t contentAt = 0;
    if (!ReadAllAt(fd.Get(), copy))
        return;
    const std::optional<TCopyHeader> header = ParseHeader(copy, contentAt);
    if (!header || header->Device != static_cast<unsigned long long>(targetStat.st_dev) ||
        header->Inode != static_cast<unsigned long long>(targetStat.st_ino))
        return; // not a copy of this file
    const TFd file(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.Valid() && HoldsNewContent(file.Get(), *header)) {
        RemoveCopy(dirFd.Get(), copyName); // the write had ended but for removing its copy
        return;
    }
    const std::string_view old = std::string_view(copy).substr(contentAt);
    if (!file.Valid() || !WriteAllAt(file.Get(), old, 0) ||
        ::ftruncate(file.Get(), static_cast<off_t>(old.size())) != 0 || ::fsync(file.Get()) != 0) {
        NotifyFileNotice(shown +
                         ": a save was interrupted before it ended, and the file's "
                         "earlier content could not be put back (" +
                         std::strerror(errno) + "); it is kept in " + copyDir + "/" + copyName);
        return;
    }
    RemoveCopy(dirFd.Get(), copyName);
    NotifyFileNotice(shown + ": a save was interrupted before it ended; the file's earlier "
                             "content has been put back.");
}

} // namespace

std::string StateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/pellavo";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.local/state/pellavo";
    return {};
}

std::optional<TOldContentCopy> TOldContentCopy::Keep(const std::string& dir,
                                                     const std::string& name, bool besideFile,
                                                     const struct stat& st, std::string_view old,
                                                     std::string_view next, std::string& error) {
    const std::string copyDir = besideFile ? dir : StateFolder();
    if (copyDir.empty()) {
        error = std::string(NoCopy) + "no state folder (HOME is not set)";
        return std::nullopt;
    }
    TFd dirFd((besideFile || MakeFolders(copyDir))
                  ? ::open(copyDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                  : -1);
    if (!dirFd.Valid()) {
        error = NoCopy + copyDir + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::size_t nameMax = NameMaxOf(dirFd.Get());
    std::string copyName = besideFile ? BesideName(name, nameMax) : StateName(st);
    if (CopyInUse(dirFd.Get(), copyName)) {
        error = "Another save of this file is going on.";
        return std::nullopt;
    }
    RemoveStaleTemps(dirFd.Get(), copyName);
    TFd fd;
    std::string tempName;
    for (int attempt = 0; attempt < 16 && !fd.Valid(); ++attempt) {
        tempName = TempFileName(copyName, RandomTag(), nameMax);
        fd.Reset(
            ::openat(dirFd.Get(), tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.Valid() && errno != EEXIST)
            break;
    }
    if (!fd.Valid()) {
        error = NoCopy + std::string(std::strerror(errno));
        return std::nullopt;
    }
    ::flock(fd.Get(), LOCK_EX);
    const std::string header = HeaderText(st, next);
    std::string failure;
    if (!WriteAllAt(fd.Get(), header, 0) ||
        !WriteAllAt(fd.Get(), old, static_cast<off_t>(header.size())))
        failure = std::strerror(errno);
    else if (std::string injected = InjectedFailure(TAtomicWriteStep::KeepOld); !injected.empty())
        failure = injected;
    else if (::fsync(fd.Get()) != 0 ||
             ::renameat(dirFd.Get(), tempName.c_str(), dirFd.Get(), copyName.c_str()) != 0)
        failure = std::strerror(errno);
    if (!failure.empty()) {
        ::unlinkat(dirFd.Get(), tempName.c_str(), 0);
        error = NoCopy + failure;
        return std::nullopt;
    }
    if (::fsync(dirFd.Get()) != 0) {
        error = NoCopy + std::string(std::strerror(errno));
        RemoveCopy(dirFd.Get(), copyName);
        return std::nullopt;
    }
    std::string path = copyDir + "/" + copyName;
    return TOldContentCopy(std::move(dirFd), std::move(fd), std::move(copyName), std::move(path));
}

void TOldContentCopy::Drop() {
    if (!InjectedFailure(TAtomicWriteStep::DropOld).empty())
        return; // left for the next read, which finds the new content whole
    RemoveCopy(DirFd.Get(), Name);
    Fd.Reset();
}

void RecoverInterruptedWrite(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return;
    const std::string target(real);
    std::free(real);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const std::string dir = DirPart(target);
    const TFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Valid())
        RecoverFrom(dir,
                    BesideName(target.substr(target.find_last_of('/') + 1), NameMaxOf(dirFd.Get())),
                    target, st, path);
    if (const std::string state = StateFolder(); !state.empty())
        RecoverFrom(state, StateName(st), target, st, path);
}

} // namespace pellavo

#endif
