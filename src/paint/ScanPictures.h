#pragma once
// The pictures of the scan order window: the bars of one matrix in one scan order, and the
// fixed picture of a scan path.

#include "core/model/Matrix.h"
#include "core/model/ScanTables.h"

#include <QImage>

namespace pellavo {

// Bars are at most this high and stand on the row just above it.
constexpr int BarImageHeight = 129;
constexpr int FullBarHeight = 128;
constexpr int BarPitch = 4;

// Height of the bar of value v when m is the matrix's smallest value: m gets the full height,
// 2m half of it, anything above 128 m nothing. Both are 1..255.
[[nodiscard]] constexpr int ScanBarHeight(int smallest, int value) {
    return smallest * FullBarHeight / value;
}

// Clears the image to transparent and draws the 64 bars in scan order: bar i covers the pixel
// columns 4i..4i+4 and rows 128-height..127, filled with the value's pure hue inside a black
// one-pixel outline. Neighbours share their outline column.
void DrawScanBars(QImage& image, const TMatrix& values, const TScanTable& scan);

// The 129 x 129 picture of a scan path: a grid of 16-pixel cells, a dot on each cell centre and
// an arrow for each step in scan order.
[[nodiscard]] QImage ScanPathPicture(const TScanTable& scan);

} // namespace pellavo
