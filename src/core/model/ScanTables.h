#pragma once
// The two coefficient scan orders of MPEG-2 video (ISO/IEC 13818-2, 7.3): the zigzag scan
// (alternate_scan = 0) and the alternate scan (alternate_scan = 1). Each table lists the 64
// cells in the order of transmission; a cell is stored as one byte, 8 x column + row, with
// row = vertical frequency v and column = horizontal frequency u.

#include <array>
#include <cstddef>
#include <cstdint>

namespace pellavo {

using TScanTable = std::array<std::uint8_t, 64>;

// ISO/IEC 13818-2, figure 7-2: the zigzag scan.
constexpr TScanTable ZigZagScan = {
    0,  8,  1,  2,  9,  16, 24, 17, //
    10, 3,  4,  11, 18, 25, 32, 40, //
    33, 26, 19, 12, 5,  6,  13, 20, //
    27, 34, 41, 48, 56, 49, 42, 35, //
    28, 21, 14, 7,  15, 22, 29, 36, //
    43, 50, 57, 58, 51, 44, 37, 30, //
    23, 31, 38, 45, 52, 59, 60, 53, //
    46, 39, 47, 54, 61, 62, 55, 63, //
};

// ISO/IEC 13818-2, figure 7-3: the alternate scan, mostly downwards, for interlaced material.
constexpr TScanTable AlternateScan = {
    0,  1,  2,  3,  8,  9,  16, 17, //
    10, 11, 4,  5,  6,  7,  15, 14, //
    13, 12, 19, 18, 24, 25, 32, 33, //
    26, 27, 20, 21, 22, 23, 28, 29, //
    30, 31, 34, 35, 40, 41, 48, 49, //
    42, 43, 36, 37, 38, 39, 44, 45, //
    46, 47, 50, 51, 56, 57, 58, 59, //
    52, 53, 54, 55, 60, 61, 62, 63, //
};

constexpr int ScanRow(std::uint8_t cell) {
    return cell % 8;
}
constexpr int ScanColumn(std::uint8_t cell) {
    return cell / 8;
}

} // namespace pellavo
