#pragma once
// A picture as rows of 8-bit red, green and blue samples: what an image reader gives, and what a
// picture in colour is shown from.

#include <cstdint>
#include <vector>

namespace pellavo {

struct TRgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb; // Width * 3 bytes a row, rows from the top
};

} // namespace pellavo
