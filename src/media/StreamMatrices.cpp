#include "media/StreamMatrices.h"

namespace pellavo::media {

TStreamScanResult ExtractStreamMatrices(const std::string& /*path*/, bool /*all*/) {
    TStreamScanResult result;
    result.Error = "Reading matrices from video files is not built yet";
    return result;
}

} // namespace pellavo::media
