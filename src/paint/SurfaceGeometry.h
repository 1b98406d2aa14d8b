#pragma once
// Where the columns of the surface view stand and how high they are. Plain arithmetic, shared
// by the painter, the incremental update and the tests.

#include "core/model/Matrix.h"

#include <algorithm>
#include <cstdint>

namespace pellavo {

// The surface picture is this many pixels wide and high.
constexpr int SurfaceSize = 321;

// Left end of cell (row, column) in the picture.
constexpr int CellLeft(int row, int column) {
    return 20 * row + 20 * column;
}
// y of the cell's upper corner on the base plane.
constexpr int CellBase(int row, int column) {
    return 220 + 10 * row - 10 * column;
}

// Pixels of height per unit of value: 1, or with autoscale 150 / (largest + 1) held as a
// 32-bit float, so that the largest column stays just under 150 pixels.
[[nodiscard]] inline float SurfaceScale(const TMatrix& values, bool autoScale) {
    if (!autoScale) {
        return 1.0f;
    }
    const int largest = *std::max_element(values.begin(), values.end());
    // One float division rounds the exact quotient once.
    return 150.0f / static_cast<float>(largest + 1);
}

// Height of the column of value v on cell (row, column): truncated, and cut at the picture's
// top edge. The product is formed in double so that 150/9 x 3 stays below 50.
[[nodiscard]] inline int ColumnHeight(int value, float scale, int row, int column) {
    const int height = static_cast<int>(static_cast<double>(value) * static_cast<double>(scale));
    return std::min(height, CellBase(row, column));
}

// A cut column reaches the top edge and has no top face.
[[nodiscard]] inline bool HasTopFace(int height, int row, int column) {
    return height < CellBase(row, column);
}

// The box of pixels a column of the given height may touch, outline included, with one pixel
// to spare on every side. Inclusive bounds.
struct TPixelBox {
    int Left, Top, Right, Bottom;
};

[[nodiscard]] inline TPixelBox ColumnBox(int height, int row, int column) {
    const int x = CellLeft(row, column);
    const int base = CellBase(row, column);
    return {x - 1, base - height - 1, x + 41, base + 21};
}

} // namespace pellavo
