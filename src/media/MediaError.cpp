/*
 * Turns libav error codes and log output into text the media layer can report. Installing the log
 * callback sends each line of info level or more severe to the innermost TLibraryLog alive on the
 * calling thread. Each constructor makes its log the innermost, and each destructor restores the
 * outer one, so logs must end in reverse order on the thread that made them.
 */
#include "media/MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace pellavo::media {

std::string AvErrorText(int errorCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative return means libavutil has no description, so the bare number is reported
    // instead.
    if (av_strerror(errorCode, text, sizeof text) < 0)
        return "Unknown error " + std::to_string(errorCode);
    return text;
}

namespace {

// Kept per thread, so that concurrent encodes each collect only their own lines.
thread_local TLibraryLog* CurrentLog = nullptr;

void RouteLogLine(void* /*object*/, int level, const char* format, va_list args) {
    // Lower levels are more severe, so error, warning and info lines pass while verbose and debug
    // lines are dropped.
    if (!CurrentLog || level > AV_LOG_INFO)
        return; // debug chatter, or a thread nobody listens on
    char text[1024];
    // Longer lines are cut to 1023 characters.
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length <= 0)
        return;
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    CurrentLog->Take(level, line);
}

} // namespace

void QuietLibraryLog() {
    static std::once_flag routed;
    // The callback is process-wide, so it is installed once.
    std::call_once(routed, [] { av_log_set_callback(RouteLogLine); });
}

TLibraryLog::TLibraryLog() : Outer(CurrentLog) {
    QuietLibraryLog();
    CurrentLog = this;
}

TLibraryLog::~TLibraryLog() {
    CurrentLog = Outer;
}

void TLibraryLog::Take(int level, const std::string& line) {
    // libavcodec's MPEG encoders: "warning, clipping N dct coefficients to -2047..2047".
    long long count = 0;
    // A line such as "warning, clipping 12 dct coefficients ..." adds 12 to Clipped and is not
    // kept as an error.
    if (std::sscanf(line.c_str(), "warning, clipping %lld dct coefficients", &count) == 1) {
        Clipped += count;
        return;
    }
    // Only error and fatal lines are kept, each replacing the one before.
    if (level <= AV_LOG_ERROR && !line.empty())
        LastErrorLine = line;
}

std::string TLibraryLog::Explained(const std::string& message) const {
    // A message "open failed" with "bad option" stored becomes "open failed (bad option)".
    return LastErrorLine.empty() ? message : message + " (" + LastErrorLine + ")";
}

namespace {
std::string VersionText(unsigned version) {
    return std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}
} // namespace

std::string LibraryVersions() {
    return "libavformat " + VersionText(avformat_version()) + ", libavcodec " +
           VersionText(avcodec_version());
}

} // namespace pellavo::media
