#pragma once
// A file manager passes every selected file on one command line. The main window opens the
// first, as always; each further file opens in an editor process of its own, one file each.

#include "platform/DetachedProcess.h"
#include "platform/Prompter.h"

#include <functional>
#include <string>
#include <vector>

namespace pellavo {

// Starts `program` with `arguments` apart from this process; false when it could not start.
// Paths travel as their bytes, so that a name that is not valid text names the same file.
using TProcessStarter =
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;

// At most this many further editors start from one command line; the rest are reported.
constexpr int MaxFurtherFiles = 15;

// Starts one `program` per argument after the first, each with that argument alone, and tells
// the user about files that did not open.
void OpenFurtherFiles(TPrompter& prompter, const std::vector<std::string>& arguments,
                      const std::string& program, const TProcessStarter& start);

// The environment variable that tells a further editor its place in the cascade of windows
// (1 for the first further one), so that each is seen.
constexpr const char* CascadeVariable = "PELLAVO_CASCADE";

// This editor's place in the cascade, taken out of the environment so that no program it
// starts inherits it; 0 for an editor started on its own.
[[nodiscard]] int TakeCascadeStep();

} // namespace pellavo
