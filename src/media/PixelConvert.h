#pragma once
// The one conversion from a library frame's pixels to a preview picture, shared by image and
// video sources. Only the media layer's sources include this header.

#include "media/Picture.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace pellavo::media {

// Converts `width` x `height` pixels of `format` to 4:2:0, scaling a source larger than
// MaxPictureSide down to fit and cropping about the centre to a multiple of 16.
[[nodiscard]] TPictureResult ConvertToPicture(const std::uint8_t* const planes[],
                                              const int strides[], AVPixelFormat format, int width,
                                              int height);

} // namespace pellavo::media
