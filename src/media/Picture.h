#pragma once
// Pictures converted from and to packed RGB by libswscale.

#include "core/picture/Picture.h"

#include <cstdint>
#include <vector>

namespace pellavo::media {

// Converts packed 8-bit RGB (3 bytes a pixel) to a picture. A source larger than
// MaxPictureSide is scaled down to fit, keeping its aspect; the result is then cropped about its
// centre to a multiple of 16. Sources smaller than MinPictureSide are refused.
[[nodiscard]] TPictureResult PictureFromRgb(const std::uint8_t* rgb, int width, int height,
                                            int bytesPerLine);

// Packed 8-bit RGB of a picture, Width * 3 bytes a line.
[[nodiscard]] std::vector<std::uint8_t> PictureToRgb(const TPicture& picture);

} // namespace pellavo::media
