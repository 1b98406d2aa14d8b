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

} // namespace pellavo
