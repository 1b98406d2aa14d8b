#pragma once
// What the stream header parsers share: a unit as the start code splitter or a NAL length
// prefix delivers it (starting with the start code value or NAL header byte), the zigzag order
// matrices travel in, and the matrices a header loads. Each parser works only within the
// bytes of its unit, whatever they hold.

#include "core/model/Matrix.h"
#include "core/model/ScanTables.h"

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
