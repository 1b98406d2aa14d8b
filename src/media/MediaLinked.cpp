// The media layer of a program that links it: itself. The editor links the gate instead
// (MediaGate.cpp), which answers with the module it loads.
#include "media/FfmpegMedia.h"

namespace pellavo::media {

const TMediaLayerV1& MediaLayer() {
    return FfmpegMediaLayer();
}

} // namespace pellavo::media
