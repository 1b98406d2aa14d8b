#pragma once
// Every file the editor writes goes through here. The bytes go to a new file in the target's
// folder (unnamed where the system allows it), which then replaces the target in one rename. A
// target that a rename would harm (several hard links, a bind mount, a folder the user may not
// write, an owner the new file could not keep) is rewritten in place instead, with its old
// content put back if anything fails. Either way a failure leaves the old file whole.

#include "core/io/FileAccess.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pellavo {

struct TWriteResult {
    bool Ok = false;
    std::string Error; // the operating system's description of what failed, when !Ok
    // The file was not the one the caller expected (TWriteOptions::Expected): nothing written.
    bool TargetChanged = false;
};

struct TWriteOptions {
    // When set, the file is written only if it is still this one: for a caller that read the
    // file, edited it and must not drop what another program wrote in between. Exists false
    // means that there must still be no file.
    std::optional<TFileIdentity> Expected;
};

// Writes `data` as the whole new content of `path`. A symlink is followed, so the link stays
// and its target is replaced. An existing file keeps its permission bits, its owner and group
// where the process may set them, and its extended attributes. A target the user may not
// write, or one that is not a regular file (a device, a pipe, a folder), is refused.
// Before a file is rewritten in place, a copy of its old content is made durable (beside it, or
// in the user's state folder when its folder may not be written) and removed once the new
// content is; a later read or write of the file that finds such a copy of a write that never
// ended puts the old content back over a file that this write left torn, and tells the notice
// handler. A copy it cannot trust, or a file changed since by another program, is left as it is
// and told of; an in-place write never replaces such a copy, and two in-place writes of one file
// never run at once.
[[nodiscard]] TWriteResult WriteFileAtomically(const std::string& path, std::string_view data,
                                               const TWriteOptions& options = {});

// Why a write of `path` would be refused before it began, in the words that write would fail
// with: no folder for it, a folder or a special file in its place, a file or a folder the user
// may not write. Empty when the write may go ahead; for a caller that works long before it
// writes and would lose that work to a refusal at the end.
[[nodiscard]] std::string WriteRefusal(const std::string& path);

extern const char* const FileChangedMeanwhile;

// Told, with a sentence to show the user, when a file was put back as it was before a save that
// was killed half way. The command line prints it, the editor shows it; by default nobody hears.
using TFileNoticeHandler = std::function<void(const std::string& notice)>;
void SetFileNoticeHandler(TFileNoticeHandler handler);
void NotifyFileNotice(const std::string& notice);

// Test seam: the steps of a write, in order. A hook that returns a non-empty text makes that
// step fail with it. CheckAccess is the check that the user may write the target; a failed
// AnonymousTemp makes the writer use a named temporary file, as on a system without unnamed ones.
// In place, KeepOld comes when the old content's copy is written but not yet durable, HalfWritten
// when half of the new content is over the old, DropOld when the new content is durable and its
// copy not yet removed. Exchanged comes when the new file has taken the place of the expected one
// (TWriteOptions::Expected), which is still under the temporary name; a failure there leaves it.
enum class TAtomicWriteStep {
    CheckAccess,
    AnonymousTemp,
    CreateTemp,
    KeepOld,
    HalfWritten,
    Write,
    Flush,
    Rename,
    DropOld,
    Exchanged
};
using TAtomicWriteFault = std::function<std::string(TAtomicWriteStep)>;
void SetAtomicWriteFaultForTesting(TAtomicWriteFault fault);

// The name of the temporary file a write to a file named `fileName` uses when it needs a named
// one: "." + the name, shortened so that the whole fits in `nameMax` bytes, + ".tmp-" + `tag`.
[[nodiscard]] std::string TempFileName(const std::string& fileName, const std::string& tag,
                                       std::size_t nameMax);
// Whether `entry` is such a temporary file of `fileName`.
[[nodiscard]] bool IsTempFileOf(const std::string& entry, const std::string& fileName,
                                std::size_t nameMax);
// Whether `entry` is such a temporary file of any file. Those that no live write holds go: a
// file's own, and its old content's copy's, with the next read or write of it; others' in its
// folder with a write, once they are a minute old.
[[nodiscard]] bool IsTempFile(const std::string& entry);

} // namespace pellavo
