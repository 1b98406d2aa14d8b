#pragma once
// Pictures as Qt images, and image files read by Qt's image readers.

#include "core/model/RgbImage.h"

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>

namespace pellavo {

// The image file at `path` in 8-bit RGB; nothing when Qt cannot read it, with its reason in `why`.
[[nodiscard]] std::optional<TRgbImage> ReadRgbImage(const std::string& path, std::string& why);

// A picture in colour as an image of its own.
[[nodiscard]] QImage ColourImage(const TRgbImage& image);

// Grey samples, `width` bytes a row, as an image of its own.
[[nodiscard]] QImage GreyImage(const std::uint8_t* samples, int width, int height);

} // namespace pellavo
