#pragma once
// The copy of a file's old content that an in-place write keeps until its new content is
// durable, and the putting back of that content after a write that was killed half way. POSIX
// only: the Windows writer always replaces a file whole, by name.
#ifndef _WIN32

#include "core/io/PosixFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace pellavo {

class TOldContentCopy {
public:
    // Makes a copy of `old`, the content of the file `st` describes, durable before the file is
    // overwritten with `next`: beside the file (folder `dir`, name `name`) when `besideFile`,
    // else in the user's state folder. Nothing, with `error` set, when it cannot be made.
    [[nodiscard]] static std::optional<TOldContentCopy>
    Keep(const std::string& dir, const std::string& name, bool besideFile, const struct stat& st,
         std::string_view old, std::string_view next, std::string& error);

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

// Where the copies go when a file's own folder may not be written: $XDG_STATE_HOME/pellavo, else
// ~/.local/state/pellavo. Empty when neither is known.
[[nodiscard]] std::string StateFolder();

// Puts back the old content of the file `path` names when a copy of a killed in-place write of
// it is found, removes a copy whose write did end, and tells the notice handler what was done.
void RecoverInterruptedWrite(const std::string& path);

} // namespace pellavo

#endif
