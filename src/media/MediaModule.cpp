// The media module's entry: the media layer's implementation of its interface (MediaLayer.h).
// This file, the media layer and FFmpeg's libraries form libpellavo-media.so, which the editor
// loads on its first media call.
#include "media/FfmpegMedia.h"
#include "media/MediaError.h"

extern "C" __attribute__((visibility("default"))) const pellavo::media::TMediaLayerV1*
pellavo_media_layer_v1() {
    pellavo::media::QuietLibraryLog(); // the libraries' log never reaches the editor's stderr
    return &pellavo::media::FfmpegMediaLayer();
}
