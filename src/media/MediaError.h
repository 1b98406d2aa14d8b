#pragma once
// FFmpeg's error codes as English messages, and small owners for its C objects.

#include <string>

namespace pellavo::media {

// The library's description of an AVERROR code, e.g. "Invalid data found when processing input".
[[nodiscard]] std::string AvErrorText(int errorCode);

// Keeps the libraries' own log lines off stderr, for programs that report errors themselves.
void QuietLibraryLog();

// The versions of the FFmpeg libraries this build runs with, for --version output.
[[nodiscard]] std::string LibraryVersions();

} // namespace pellavo::media
