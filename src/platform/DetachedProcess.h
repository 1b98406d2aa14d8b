#pragma once
// Starting another program that lives on by itself, its arguments handed on byte for byte: a
// file name that is not valid text still names the same file in the program started.

#include <string>
#include <vector>

namespace pellavo {

// Starts the program at the path `program` with `arguments` and this process's environment,
// apart from this process: it is never waited for and outlives it. False when it could not
// start.
[[nodiscard]] bool StartDetachedProcess(const std::string& program,
                                        const std::vector<std::string>& arguments);

// The path of this program's own executable as the system's bytes, to start another copy of it
// with. On Linux the bytes of the link /proc/self/exe: Qt's path is text, which loses bytes of a
// folder name that is not valid text. Elsewhere, and where the link cannot be read, Qt's path.
[[nodiscard]] std::string OwnProgramPath();

// The program that the text of the link /proc/self/exe names: the text as it is when it is an
// absolute path, without the " (deleted)" the system adds once the file was replaced (a newer
// program may stand there now), else `fallback`.
[[nodiscard]] std::string ProgramPathOfLink(const std::string& link, const std::string& fallback);

} // namespace pellavo
