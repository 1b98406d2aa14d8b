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

// Writes `frames` frames of ffmpeg's moving test pattern of `size` ("176x144"), 25 a second, as
// the lossless y4m the clip readers take; what ffmpeg said when it failed, else nothing.
inline std::string WriteTestPattern(const std::string& path, const std::string& size, int frames) {
    int status = -1;
    const std::string output =
        RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
                       std::to_string(frames) + " -pix_fmt yuv420p '" + path + "'",
                   &status);
    return status == 0 ? std::string() : "ffmpeg failed: " + output;
}

} // namespace pellavo::testing
