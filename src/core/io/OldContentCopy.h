#pragma once
// The copy of a file's old content that an in-place write keeps until its new content is
// durable, and the putting back of that content after a write that was killed half way. POSIX
// only: the Windows writer always replaces a file whole, by name.
#ifndef _WIN32

#include "core/io/PosixFile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace pellavo {

// Larger files are not rewritten in place: their old content would have to be held in memory.
// No copy of a larger content is taken for one either.
constexpr std::size_t MaxInPlaceSize = 512u * 1024u * 1024u;

// The new content is written, and checked after a kill, in pieces of this size, at offsets that
// are multiples of it: a write killed half way leaves each piece either old or new, since the
// system copies a write into the file a page (a multiple of 4096 bytes) at a time. A small
// content has smaller pieces, at least two of them.
[[nodiscard]] std::size_t ContentPieceSize(std::size_t newSize);

class TOldContentCopy {
public:
    // Makes a copy of `old`, the content of the open file `fileFd` that `st` describes, durable
    // before the file is overwritten with `next`: beside the file (folder `dir`, name `name`) when
    // `besideFile`, else in the user's state folder. The copy records what identifies the file
    // and the hashes of the new content's pieces, so that a later read puts it back only over
    // this file, torn by this write. Whatever already has the copy's name is never replaced.
    // The caller holds the file's lock (LockForWrite) from before it read `old` until the copy is
    // dropped. Nothing, with `error` set, when the copy cannot be made.
    [[nodiscard]] static std::optional<TOldContentCopy>
    Keep(const std::string& dir, const std::string& name, bool besideFile, int fileFd,
         const struct stat& st, std::string_view old, std::string_view next, std::string& error);

    // Removes the copy, once the new content is durable.
    void Drop();

    [[nodiscard]] const std::string& Path() const { return CopyPath; }

private:
    TOldContentCopy(TFd dirFd, TFd fd, std::string name, std::string path)
        : DirFd(std::move(dirFd)), Fd(std::move(fd)), Name(std::move(name)),
          CopyPath(std::move(path)) {}

    TFd DirFd;
    TFd Fd; // locked while the write goes on, so that no reader takes it for a killed one's
    std::string Name;
    std::string CopyPath;
};

// Takes the lock that one save of a file, or one putting back of its old content, holds on the
// open file while it works; false when another holds it.
[[nodiscard]] bool LockForWrite(int fileFd);
extern const char* const AnotherSaveGoingOn;

// Where the copies go when a file's own folder may not be written: $XDG_STATE_HOME/pellavo, else
// ~/.local/state/pellavo. Empty when neither is known.
[[nodiscard]] std::string StateFolder();

// The name of the copy kept beside a file named `name`, in a folder whose names have at most
// `nameMax` bytes: "." + the name + ".pellavo-old"; a name too long for that is shortened and
// followed by a hash of the whole name, so that two long names never share a copy.
[[nodiscard]] std::string BesideCopyName(const std::string& name, std::size_t nameMax);

// Looks for a copy of a killed in-place write of the file `path` names. The old content is put
// back only when the copy is one this program's save made (a regular file of the reading user
// or of the file's owner, that no one else may write and that has no other name), of this very
// file, and the file is a mix of that old content and the new content the save was writing.
// A copy whose write did end, or that never began, is removed. Every other copy is left where it
// is, and the notice handler is told what was found and why it is not used. The temporary files
// that killed saves of the file left, of its new content or of its copy, are removed too.
void RecoverInterruptedWrite(const std::string& path);

} // namespace pellavo

#endif
