#pragma once
// What the stream header parsers share: a unit as the start code splitter or a NAL length
// prefix delivers it (starting with the start code value or NAL header byte), the zigzag order
// matrices travel in, and the matrices a header loads. Each parser works only within the
// bytes of its unit, whatever they hold.

#include "core/model/Matrix.h"
#include "core/model/ScanTables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellavo {

using TUnit = std::vector<std::uint8_t>;

// Matrices travel in zigzag order (the same 8 x 8 scan in MPEG-1, MPEG-2, MPEG-4 part 2 and
// H.264's frame scan); the editor holds them row by row.
constexpr std::size_t NaturalIndexOfZigZag(std::size_t scanPosition) {
    const std::uint8_t cell = ZigZagScan[scanPosition];
    return CellIndex(ScanRow(cell), ScanColumn(cell));
}

// The 4x4 list of H.264 and HEVC made from an 8x8 matrix, row by row: the 8x8 value of twice
// the frequency in each direction (row 2r, column 2c). A 4x4 transform's coefficient (r, c) and
// an 8x8 one's (2r, 2c) are the same spatial frequency, so both weigh it alike, as HEVC
// weighs a 16x16 or 32x32 coefficient with the 8x8 value of its frequency.
inline std::array<std::uint8_t, 16> Matrix4x4Of(const std::uint8_t* matrix) {
    std::array<std::uint8_t, 16> list{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            list[static_cast<std::size_t>(4 * row + column)] =
                matrix[CellIndex(2 * row, 2 * column)];
    return list;
}

struct TLoadedMatrices {
    TMatrix Intra{};
    TMatrix Inter{};
    bool IntraLoaded = false; // false: the standard's default applies
    bool InterLoaded = false;
    // MPEG-2's chroma matrices (used by 4:2:2 and 4:4:4): loading a luma matrix sets its
    // chroma matrix too, and a quant matrix extension may load them apart.
    TMatrix ChromaIntra{};
    TMatrix ChromaInter{};
};

} // namespace pellavo
