#include "media/MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace pellavo::media {

std::string AvErrorText(int errorCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(errorCode, text, sizeof text) < 0)
        return "Unknown error " + std::to_string(errorCode);
    return text;
}

void QuietLibraryLog() {
    av_log_set_level(AV_LOG_QUIET);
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
