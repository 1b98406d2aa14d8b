#pragma once
// The matrix types that every part of the editor shares, and the two built-in pairs.

#include <array>
#include <cstddef>
#include <cstdint>

namespace pellavo {

// One 8 x 8 quantization matrix: byte 8 x row + column, row = vertical frequency.
using TMatrix = std::array<std::uint8_t, 64>;

// The intra matrix (bytes 0..63) followed by the inter matrix (bytes 64..127). Byte for
// byte a matrix file, a registry value and the payload of a store entry.
using TMatrixPair = std::array<std::uint8_t, 128>;

constexpr std::size_t MatrixSize = 64;
constexpr std::size_t PairSize = 128;
constexpr std::size_t IntraOffset = 0;
constexpr std::size_t InterOffset = 64;

// Index of cell (row, column) within one matrix.
constexpr std::size_t CellIndex(int row, int column) {
    return static_cast<std::size_t>(8 * row + column);
}

// The intra DC entry is held at this value.
constexpr std::uint8_t IntraDcValue = 8;

namespace detail {
constexpr TMatrixPair MakeFlatTemplate() {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < MatrixSize; ++i) {
        pair[IntraOffset + i] = 8;
        pair[InterOffset + i] = 16;
    }
    return pair;
}

// The default intra quantizer matrix of ISO/IEC 13818-2 (MPEG-2 video), row by row as the
// standard prints it (not in scan order); the default non-intra matrix is all 16.
constexpr std::array<std::uint8_t, 64> Mpeg2DefaultIntra = {
    8,  16, 19, 22, 26, 27, 29, 34, //
    16, 16, 22, 24, 27, 29, 34, 37, //
    19, 22, 26, 27, 29, 34, 34, 38, //
    22, 22, 26, 27, 29, 34, 37, 40, //
    22, 26, 27, 29, 32, 35, 40, 48, //
    26, 27, 29, 32, 35, 40, 48, 58, //
    26, 27, 29, 34, 38, 46, 56, 69, //
    27, 29, 35, 38, 46, 56, 69, 83, //
};

// The default intra matrix of ISO/IEC 14496-2 (MPEG-4 part 2 video, 6.3.3), row by row.
constexpr std::array<std::uint8_t, 64> Mpeg4DefaultIntra = {
    8,  17, 18, 19, 21, 23, 25, 27, //
    17, 18, 19, 21, 23, 25, 27, 28, //
    20, 21, 22, 23, 24, 26, 28, 30, //
    21, 22, 23, 24, 26, 28, 30, 32, //
    22, 23, 24, 26, 28, 30, 32, 35, //
    23, 24, 26, 28, 30, 32, 35, 38, //
    25, 26, 28, 30, 32, 35, 38, 41, //
    27, 28, 30, 32, 35, 38, 41, 45, //
};

// The default inter matrix of ISO/IEC 14496-2 (MPEG-4 part 2 video, 6.3.3), row by row;
// mpeg2enc's -K tmpgenc carries the same matrix.
constexpr std::array<std::uint8_t, 64> Mpeg4DefaultInter = {
    16, 17, 18, 19, 20, 21, 22, 23, //
    17, 18, 19, 20, 21, 22, 23, 24, //
    18, 19, 20, 21, 22, 23, 24, 25, //
    19, 20, 21, 22, 23, 24, 26, 27, //
    20, 21, 22, 23, 25, 26, 27, 28, //
    21, 22, 23, 24, 26, 27, 28, 30, //
    22, 23, 24, 26, 27, 28, 30, 31, //
    23, 24, 25, 27, 28, 30, 31, 33, //
};

constexpr TMatrixPair MakeMpegTemplate() {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < MatrixSize; ++i) {
        pair[IntraOffset + i] = Mpeg2DefaultIntra[i];
        pair[InterOffset + i] = 16;
    }
    return pair;
}
} // namespace detail

// Intra all 8, inter all 16: the document at start-up and the "Flat (8 / 16)" template.
constexpr TMatrixPair FlatTemplate = detail::MakeFlatTemplate();
// The MPEG-2 default matrices: the "MPEG" template.
constexpr TMatrixPair MpegTemplate = detail::MakeMpegTemplate();

} // namespace pellavo
