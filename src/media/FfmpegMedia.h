#pragma once
// The media layer's own implementation of its interface, over FFmpeg's libraries.

#include "media/MediaLayer.h"

namespace pellavo::media {

// The one instance, for the module's entry and the programs that link the media layer.
[[nodiscard]] const TMediaLayerV1& FfmpegMediaLayer();

} // namespace pellavo::media
