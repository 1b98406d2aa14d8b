#pragma once
// Helpers of the media tests: running ffmpeg, the real program the preview's stream must suit.

#include "../core/TempDir.h"

#include <cstdio>
#include <string>

namespace pellavo::testing {

// Runs a shell command and gives what it printed on standard output and standard error;
// `status` receives its exit status.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, count);
    const int result = pclose(pipe);
    if (status)
        *status = result;
    return output;
}

} // namespace pellavo::testing
