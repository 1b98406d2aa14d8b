#pragma once
// FFmpeg's error codes as English messages, and the libraries' log routed into our own
// messages instead of stderr.

#include <string>

namespace pellavo::media {

// The library's description of an AVERROR code, e.g. "Invalid data found when processing input".
[[nodiscard]] std::string AvErrorText(int errorCode);

// Keeps the libraries' own log lines off stderr: each goes to the TLibraryLog of the thread that
// logs it, or nowhere. Every media call does this itself; calling it again is harmless.
void QuietLibraryLog();

// What the libraries log on this thread while the object lives (the innermost one takes it).
// Only what a user can act on is kept: the last error line and the coefficients the MPEG
// encoder clipped.
class TLibraryLog {
public:
    TLibraryLog();
    ~TLibraryLog();
    TLibraryLog(const TLibraryLog&) = delete;
    TLibraryLog& operator=(const TLibraryLog&) = delete;

    // The last line logged as an error, e.g. "moov atom not found"; empty when there is none.
    [[nodiscard]] const std::string& LastError() const { return LastErrorLine; }
    // DCT coefficients the encoder clipped to the range its stream can code.
    [[nodiscard]] long long ClippedCoefficients() const { return Clipped; }
    // `message` with the library's own reason added in brackets when it logged one.
    [[nodiscard]] std::string Explained(const std::string& message) const;

    void Take(int level, const std::string& line);

private:
    TLibraryLog* Outer;
    std::string LastErrorLine;
    long long Clipped = 0;
};

// The versions of the FFmpeg libraries this build runs with, for --version output.
[[nodiscard]] std::string LibraryVersions();

} // namespace pellavo::media
