// The old content's copy of an in-place write. Its first line names the file as it was before the
// write (device, inode, birth and change times) and gives the sizes of the old and the new
// content; the hashes of the new content's pieces follow, then the old bytes. A copy that no
// process holds locked belongs to a write that was killed. It is trusted only as far as it shows
// that this program's save made it for this very file, and it is put back only over a file that
// holds nothing but pieces of the old and of the new content: anything else is another
// program's, and is left alone with a word to the user.
#ifndef _WIN32

#include "core/io/OldContentCopy.h"

#include "core/io/AtomicFile.h"
#include "core/io/AtomicFileSteps.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace pellavo {

namespace {

constexpr std::string_view CopyMark = ".pellavo-old";
constexpr std::string_view HeaderTag = "pellavo old content 2 ";
// What earlier versions wrote: one hash of the whole new content, nothing about the file but its
// device and inode.
constexpr std::string_view EarlierHeaderTag = "pellavo old content 1 ";
constexpr std::size_t MaxHeaderSize = 256;
constexpr std::size_t HashDigits = 16;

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

std::uint64_t HashOf(std::string_view bytes) {
    THash hash;
    hash.Add(bytes);
    return hash.Get();
}

struct TTime {
    long long Seconds = 0;
    long long Nanoseconds = 0;

    [[nodiscard]] bool Known() const { return Seconds != 0 || Nanoseconds != 0; }
    bool operator==(const TTime& other) const {
        return Seconds == other.Seconds && Nanoseconds == other.Nanoseconds;
    }
    bool operator<(const TTime& other) const {
        return Seconds < other.Seconds ||
               (Seconds == other.Seconds && Nanoseconds < other.Nanoseconds);
    }
};

// When the open file was made, where the system says; unknown (zero) elsewhere. A file that took
// a deleted one's inode was made after it.
TTime BirthOf(int fd) {
#ifdef STATX_BTIME
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return {static_cast<long long>(sx.stx_btime.tv_sec),
                static_cast<long long>(sx.stx_btime.tv_nsec)};
#else
    (void)fd;
#endif
    return {};
}

TTime ChangeOf(const struct stat& st) {
    return {static_cast<long long>(st.st_ctim.tv_sec), static_cast<long long>(st.st_ctim.tv_nsec)};
}

// What a copy's first line says, and where its parts begin.
struct TCopyHeader {
    bool Earlier = false; // written by an earlier version: only Device, Inode, NewSize, NewHash
    unsigned long long Device = 0, Inode = 0;
    TTime Birth, Change; // of the file before the write
    unsigned long long OldSize = 0, NewSize = 0;
    std::uint64_t NewHash = 0;
    std::vector<std::uint64_t> PieceHashes; // of the new content
    off_t OldAt = 0;                        // where the old bytes begin
};

// The largest piece of a content. Any other piece size divides it.
constexpr std::size_t LargestPiece = 4096;

std::size_t PieceCount(unsigned long long size) {
    const std::size_t piece = ContentPieceSize(static_cast<std::size_t>(size));
    return static_cast<std::size_t>((size + piece - 1) / piece);
}

std::string HeaderText(int fileFd, const struct stat& st, std::string_view old,
                       std::string_view next) {
    const TTime birth = BirthOf(fileFd);
    const TTime change = ChangeOf(st);
    char line[MaxHeaderSize];
    std::snprintf(line, sizeof line, "%s%llu %llu %lld %lld %lld %lld %llu %llu\n",
                  HeaderTag.data(), static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), birth.Seconds, birth.Nanoseconds,
                  change.Seconds, change.Nanoseconds, static_cast<unsigned long long>(old.size()),
                  static_cast<unsigned long long>(next.size()));
    std::string text = line;
    text.reserve(text.size() + PieceCount(next.size()) * HashDigits);
    const std::size_t piece = ContentPieceSize(next.size());
    for (std::size_t at = 0; at < next.size(); at += piece) {
        char hex[HashDigits + 1];
        std::snprintf(hex, sizeof hex, "%016" PRIx64, HashOf(next.substr(at, piece)));
        text.append(hex, HashDigits);
    }
    return text;
}

bool ParseHashes(const std::string& text, std::vector<std::uint64_t>& hashes) {
    if (text.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    for (std::size_t at = 0; at < text.size(); at += HashDigits)
        hashes.push_back(std::strtoull(text.substr(at, HashDigits).c_str(), nullptr, 16));
    return true;
}

std::optional<TCopyHeader> ParseEarlierLine(const std::string& fields) {
    TCopyHeader header;
    header.Earlier = true;
    int end = 0;
    if (std::sscanf(fields.c_str(), "%llu %llu %llu %" SCNx64 "%n", &header.Device, &header.Inode,
                    &header.NewSize, &header.NewHash, &end) != 4 ||
        static_cast<std::size_t>(end) != fields.size())
        return std::nullopt;
    return header;
}

std::optional<TCopyHeader> ParseLine(const std::string& fields) {
    TCopyHeader header;
    int end = 0;
    if (std::sscanf(fields.c_str(), "%llu %llu %lld %lld %lld %lld %llu %llu%n", &header.Device,
                    &header.Inode, &header.Birth.Seconds, &header.Birth.Nanoseconds,
                    &header.Change.Seconds, &header.Change.Nanoseconds, &header.OldSize,
                    &header.NewSize, &end) != 8 ||
        static_cast<std::size_t>(end) != fields.size() || header.OldSize > MaxInPlaceSize ||
        header.NewSize > MaxInPlaceSize)
        return std::nullopt;
    return header;
}

// The header of the open copy of `copySize` bytes; nothing for any other file. Only the first
// line and the hashes it announces are read, never more than the largest copy's.
std::optional<TCopyHeader> ReadHeader(int fd, unsigned long long copySize) {
    std::string first(
        static_cast<std::size_t>(std::min<unsigned long long>(copySize, MaxHeaderSize)), '\0');
    if (!ReadExactlyAt(fd, first, 0))
        return std::nullopt;
    const std::size_t end = first.find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    const bool earlier = first.compare(0, EarlierHeaderTag.size(), EarlierHeaderTag) == 0;
    if (!earlier && first.compare(0, HeaderTag.size(), HeaderTag) != 0)
        return std::nullopt;
    const std::string fields = first.substr(HeaderTag.size(), end - HeaderTag.size());
    std::optional<TCopyHeader> header = earlier ? ParseEarlierLine(fields) : ParseLine(fields);
    if (!header || earlier)
        return header;
    const std::size_t hashesAt = end + 1;
    std::string hashes(PieceCount(header->NewSize) * HashDigits, '\0');
    if (copySize != hashesAt + hashes.size() + header->OldSize ||
        !ReadExactlyAt(fd, hashes, static_cast<off_t>(hashesAt)) ||
        !ParseHashes(hashes, header->PieceHashes))
        return std::nullopt;
    header->OldAt = static_cast<off_t>(hashesAt + hashes.size());
    return header;
}

// What the file holds now, measured against the old content in the copy and the new content's
// hashes: each whole, or only pieces of the two, as a write killed half way leaves it.
struct TContentMatch {
    bool WholeNew = false;
    bool WholeOld = false;
    bool Torn = false;
};

TContentMatch MatchContent(int fileFd, unsigned long long size, int copyFd,
                           const TCopyHeader& copy) {
    TContentMatch match;
    match.WholeNew = size == copy.NewSize;
    match.WholeOld = size == copy.OldSize;
    match.Torn = size >= std::min(copy.OldSize, copy.NewSize) &&
                 size <= std::max(copy.OldSize, copy.NewSize);
    const std::size_t piece = ContentPieceSize(static_cast<std::size_t>(copy.NewSize));
    std::string present, old;
    for (unsigned long long at = 0; at < size && (match.WholeNew || match.WholeOld || match.Torn);
         at += piece) {
        const unsigned long long end = std::min<unsigned long long>(at + piece, size);
        present.resize(static_cast<std::size_t>(end - at));
        old.resize(static_cast<std::size_t>(std::min(end, std::max(copy.OldSize, at)) - at));
        if (!ReadExactlyAt(fileFd, present, static_cast<off_t>(at)) ||
            !ReadExactlyAt(copyFd, old, copy.OldAt + static_cast<off_t>(at)))
            return {};
        const bool isOld = present == old;
        bool isNew = false;
        if (at < copy.NewSize) {
            // Where the new content is shorter, the old bytes after its end stay until the end.
            const std::size_t newLength =
                static_cast<std::size_t>(std::min(end, copy.NewSize) - at);
            isNew = end <= std::max(copy.NewSize, copy.OldSize) &&
                    std::min<unsigned long long>(at + piece, copy.NewSize) <= end &&
                    HashOf(std::string_view(present).substr(0, newLength)) ==
                        copy.PieceHashes[static_cast<std::size_t>(at / piece)] &&
                    (newLength == present.size() ||
                     (old.size() == present.size() &&
                      present.compare(newLength, std::string::npos, old, newLength) == 0));
        }
        match.WholeNew = match.WholeNew && isNew;
        match.WholeOld = match.WholeOld && isOld;
        match.Torn = match.Torn && (isNew || isOld);
    }
    return match;
}

// Whether the file holds exactly the whole new content an earlier version's copy describes.
bool HoldsEarlierNewContent(int fd, const TCopyHeader& copy) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<unsigned long long>(st.st_size) != copy.NewSize)
        return false;
    THash hash;
    std::string piece;
    for (unsigned long long at = 0; at < copy.NewSize; at += LargestPiece) {
        piece.resize(static_cast<std::size_t>(
            std::min<unsigned long long>(LargestPiece, copy.NewSize - at)));
        if (!ReadExactlyAt(fd, piece, static_cast<off_t>(at)))
            return false;
        hash.Add(piece);
    }
    return hash.Get() == copy.NewHash;
}

// Writes the old content back over the file, piece by piece: a putting back that is killed
// leaves a file that is still a mix of the two, which the next read puts back again.
bool PutOldContentBack(int fileFd, int copyFd, const TCopyHeader& copy) {
    std::string piece;
    for (unsigned long long at = 0; at < copy.OldSize; at += LargestPiece) {
        piece.resize(static_cast<std::size_t>(
            std::min<unsigned long long>(LargestPiece, copy.OldSize - at)));
        errno = 0;
        if (!ReadExactlyAt(copyFd, piece, copy.OldAt + static_cast<off_t>(at))) {
            errno = errno ? errno : EIO;
            return false;
        }
        if (!WriteAllAt(fileFd, piece, static_cast<off_t>(at)))
            return false;
    }
    return ::ftruncate(fileFd, static_cast<off_t>(copy.OldSize)) == 0 && ::fsync(fileFd) == 0;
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

void RemoveCopy(int dirFd, const std::string& name) {
    ::unlinkat(dirFd, name.c_str(), 0);
    ::fsync(dirFd);
}

// What is found under a copy's name, seen from the file it would be a copy of.
enum class TVerdict {
    Absent,   // nothing
    InUse,    // the copy of a save that goes on
    Unusable, // left alone: Reason says why
    Finished, // of a save that ended, or never began to write: no longer needed
    PutBack,  // of a save killed half way: the file is a mix of the old and the new content
};

struct TJudgement {
    TVerdict Verdict = TVerdict::Absent;
    std::string Reason;
    TFd Fd;
    TCopyHeader Header;
};

TJudgement Unusable(std::string reason) {
    TJudgement judgement;
    judgement.Verdict = TVerdict::Unusable;
    judgement.Reason = std::move(reason);
    return judgement;
}

// Why the copy `copy` describes cannot have been made by this program's save of the file `file`
// describes: a save makes its copy as a regular file of its own user, for that user alone, with
// one name. Empty when it may have been.
std::string NotMadeByASave(const struct stat& copy, const struct stat& file) {
    if (!S_ISREG(copy.st_mode))
        return "it is not a regular file";
    if (copy.st_uid != ::geteuid() && copy.st_uid != file.st_uid)
        return "it belongs to another user";
    if ((copy.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "other users may write it";
    if (copy.st_nlink != 1)
        return "it has other names (hard links)";
    return {};
}

// Whether the header names this very file as it was before the save: the same device and inode,
// made at the same time where the system keeps that, and changed no earlier than then.
bool NamesThisFile(const TCopyHeader& copy, int fileFd, const struct stat& file) {
    if (copy.Device != static_cast<unsigned long long>(file.st_dev) ||
        copy.Inode != static_cast<unsigned long long>(file.st_ino) || ChangeOf(file) < copy.Change)
        return false;
    const TTime birth = BirthOf(fileFd);
    return !copy.Birth.Known() || !birth.Known() || birth == copy.Birth;
}

TJudgement JudgeContent(TJudgement judgement, int fileFd, const struct stat& file) {
    const TCopyHeader& copy = judgement.Header;
    if (copy.Earlier) {
        if (copy.Device == static_cast<unsigned long long>(file.st_dev) &&
            copy.Inode == static_cast<unsigned long long>(file.st_ino) &&
            HoldsEarlierNewContent(fileFd, copy)) {
            judgement.Verdict = TVerdict::Finished;
            return judgement;
        }
        return Unusable("it was made by an earlier version, which kept too little in it to show "
                        "that it belongs to the file as it is now");
    }
    if (!NamesThisFile(copy, fileFd, file))
        return Unusable("it was made for another file, which had this name or place before");
    const TContentMatch match = MatchContent(fileFd, static_cast<unsigned long long>(file.st_size),
                                             judgement.Fd.Get(), copy);
    if (match.WholeNew || match.WholeOld)
        judgement.Verdict = TVerdict::Finished;
    else if (match.Torn)
        judgement.Verdict = TVerdict::PutBack;
    else
        return Unusable("the file has been changed since by another program");
    return judgement;
}

// Looks at what has the copy's name `name` in the folder `dirFd`, for the open file `fileFd`.
// Nothing is changed.
TJudgement Judge(int dirFd, const std::string& name, int fileFd, const struct stat& file) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT
                   ? TJudgement()
                   : Unusable(std::string("it cannot be looked at (") + std::strerror(errno) + ")");
    if (S_ISLNK(st.st_mode))
        return Unusable("it is a symbolic link");
    if (!S_ISREG(st.st_mode))
        return Unusable("it is not a regular file");
    TJudgement judgement;
    judgement.Fd.Reset(
        ::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!judgement.Fd.Valid())
        return errno == ENOENT
                   ? TJudgement()
                   : Unusable(std::string("it cannot be read (") + std::strerror(errno) + ")");
    if (::fstat(judgement.Fd.Get(), &st) != 0)
        return Unusable(std::string("it cannot be read (") + std::strerror(errno) + ")");
    // Looked at before the lock, so that a file another user planted and holds locked is told of.
    if (std::string reason = NotMadeByASave(st, file); !reason.empty())
        return Unusable(std::move(reason));
    if (::flock(judgement.Fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        judgement.Verdict = TVerdict::InUse;
        return judgement;
    }
    std::optional<TCopyHeader> header =
        ReadHeader(judgement.Fd.Get(), static_cast<unsigned long long>(st.st_size));
    if (!header)
        return Unusable("it is not such a copy");
    judgement.Header = std::move(*header);
    return JudgeContent(std::move(judgement), fileFd, file);
}

std::string UnusedNotice(const std::string& shown, const std::string& copyPath,
                         const std::string& reason) {
    return shown + ": a copy of its earlier content, left by a save that did not end, is kept in " +
           copyPath + " and is not used: " + reason + ".";
}

// Looks at one place where a copy of the file may be, and acts on what it finds there.
void RecoverFrom(const std::string& copyDir, const std::string& copyName, const std::string& target,
                 const std::string& shown) {
    const TFd dirFd(::open(copyDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!dirFd.Valid() ||
        (::fstatat(dirFd.Get(), copyName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
         errno == ENOENT))
        return; // the file is not opened for writing while there is nothing to put back
    const int flags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    TFd file(::open(target.c_str(), O_RDWR | flags));
    const int openError = errno;
    const bool writable = file.Valid();
    if (!writable)
        file.Reset(::open(target.c_str(), O_RDONLY | flags));
    if (!file.Valid() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !LockForWrite(file.Get())) // none, or a save of it goes on
        return;
    const std::string copyPath = copyDir + "/" + copyName;
    TJudgement judgement = Judge(dirFd.Get(), copyName, file.Get(), st);
    switch (judgement.Verdict) {
    case TVerdict::Absent:
    case TVerdict::InUse:
        return;
    case TVerdict::Unusable:
        NotifyFileNotice(UnusedNotice(shown, copyPath, judgement.Reason));
        return;
    case TVerdict::Finished:
        RemoveCopy(dirFd.Get(), copyName);
        return;
    case TVerdict::PutBack:
        break;
    }
    errno = openError;
    if (!writable || !PutOldContentBack(file.Get(), judgement.Fd.Get(), judgement.Header)) {
        NotifyFileNotice(shown +
                         ": a save was interrupted before it ended, and the file's "
                         "earlier content could not be put back (" +
                         std::strerror(errno) + "); it is kept in " + copyPath);
        return;
    }
    RemoveCopy(dirFd.Get(), copyName);
    NotifyFileNotice(shown + ": a save was interrupted before it ended; the file's earlier "
                             "content has been put back.");
}

// Gives the finished copy its name, unless something has taken that name meanwhile.
bool NameCopy(int dirFd, const std::string& tempName, const std::string& copyName) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(dirFd, tempName.c_str(), dirFd, copyName.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // Where the system cannot refuse to replace, the name was looked at just before.
    return ::renameat(dirFd, tempName.c_str(), dirFd, copyName.c_str()) == 0;
}

// Why the copy's name cannot be used now; empty when it is free. A copy no longer needed is
// removed; any other is never replaced.
std::string ClearCopyPlace(int dirFd, const std::string& copyDir, const std::string& copyName,
                           int fileFd, const struct stat& st) {
    TJudgement judgement = Judge(dirFd, copyName, fileFd, st);
    switch (judgement.Verdict) {
    case TVerdict::Absent:
        return {};
    case TVerdict::InUse:
        return AnotherSaveGoingOn;
    case TVerdict::Finished:
        RemoveCopy(dirFd, copyName);
        return {};
    case TVerdict::PutBack:
        judgement.Reason = "the file has not been put back from it";
        break;
    case TVerdict::Unusable:
        break;
    }
    return "A copy of the file's earlier content, left by a save that did not end, is kept in " +
           copyDir + "/" + copyName + " and is not replaced: " + judgement.Reason +
           ". Move it away to save the file.";
}

// A save of a file that did not exist yet, killed before its rename, leaves its temporary file
// beside the name alone.
void RemoveTempsOfMissingFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT)
        return;
    const TFd dirFd(::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Valid())
        RemoveStaleTemps(dirFd.Get(), {{NameOf(path)}, ::geteuid()});
}

} // namespace

const char* const AnotherSaveGoingOn = "Another save of this file is going on.";

std::size_t ContentPieceSize(std::size_t newSize) {
    std::size_t piece = LargestPiece;
    while (piece > 1 && piece > newSize / 2)
        piece /= 2;
    return piece;
}

bool LockForWrite(int fileFd) {
    return ::flock(fileFd, LOCK_EX | LOCK_NB) == 0;
}

std::string BesideCopyName(const std::string& name, std::size_t nameMax) {
    const std::size_t extra = 1 + CopyMark.size();
    if (name.size() + extra <= nameMax)
        return "." + name + std::string(CopyMark);
    char hash[HashDigits + 2];
    std::snprintf(hash, sizeof hash, "~%016" PRIx64, HashOf(name));
    const std::size_t room =
        nameMax > extra + HashDigits + 1 ? nameMax - extra - HashDigits - 1 : 0;
    return "." + name.substr(0, room) + hash + std::string(CopyMark);
}

std::string StateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/pellavo";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.local/state/pellavo";
    return {};
}

std::optional<TOldContentCopy> TOldContentCopy::Keep(const std::string& dir,
                                                     const std::string& name, bool besideFile,
                                                     int fileFd, const struct stat& st,
                                                     std::string_view old, std::string_view next,
                                                     std::string& error) {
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
    std::string copyName = besideFile ? BesideCopyName(name, nameMax) : StateName(st);
    if (error = ClearCopyPlace(dirFd.Get(), copyDir, copyName, fileFd, st); !error.empty())
        return std::nullopt;
    RemoveStaleTemps(dirFd.Get(), {{copyName}, st.st_uid, true});
    std::string tempName;
    TFd fd = MakeLockedTemp(dirFd.Get(), copyName, 0600, tempName);
    if (!fd.Valid()) {
        error = NoCopy + std::string(std::strerror(errno));
        return std::nullopt;
    }
    const std::string header = HeaderText(fileFd, st, old, next);
    std::string failure;
    if (!WriteAllAt(fd.Get(), header, 0) ||
        !WriteAllAt(fd.Get(), old, static_cast<off_t>(header.size())))
        failure = std::strerror(errno);
    else if (std::string injected = InjectedFailure(TAtomicWriteStep::KeepOld); !injected.empty())
        failure = injected;
    else if (::fsync(fd.Get()) != 0 || !NameCopy(dirFd.Get(), tempName, copyName))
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
    if (!real) {
        RemoveTempsOfMissingFile(path);
        return;
    }
    const std::string target(real);
    std::free(real);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const std::string dir = DirOf(target);
    const TFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Valid()) {
        const std::string name = NameOf(target);
        const std::string copyName = BesideCopyName(name, NameMaxOf(dirFd.Get()));
        RecoverFrom(dir, copyName, target, path);
        RemoveStaleTemps(dirFd.Get(), {{name, copyName}, st.st_uid});
    }
    if (const std::string state = StateFolder(); !state.empty()) {
        RecoverFrom(state, StateName(st), target, path);
        const TFd stateFd(::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (stateFd.Valid())
            RemoveStaleTemps(stateFd.Get(), {{StateName(st)}, st.st_uid});
    }
}

} // namespace pellavo

#endif
