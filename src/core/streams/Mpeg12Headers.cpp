/*
 * Reads the quantiser matrices of MPEG-1 and MPEG-2 video out of sequence headers and quant matrix
 * extensions into one TLoadedMatrices, then checks it. A sequence header resets both luma
 * matrices, to loaded or default values, and copies them to chroma. An extension then overwrites
 * only what it carries, so it must be applied to the result of the sequence header before it.
 */
#include "core/streams/Mpeg12Headers.h"
#include "core/streams/BitReader.h"

#include <algorithm>
#include <string>
#include <utility>

namespace pellavo::mpeg12 {

namespace {
// Takes 64 eight-bit values in transmission order and stores each at its row-by-row cell through
// NaturalIndexOfZigZag.
TMatrix ReadZigZagMatrix(TBitReader& bits) {
    TMatrix matrix{};
    for (std::size_t k = 0; k < MatrixSize; ++k)
        matrix[NaturalIndexOfZigZag(k)] = static_cast<std::uint8_t>(bits.Bits(8));
    return matrix;
}

TMatrix DefaultIntra() {
    TMatrix matrix{};
    std::copy_n(MpegTemplate.begin() + IntraOffset, MatrixSize, matrix.begin());
    return matrix;
}

TMatrix DefaultInter() {
    TMatrix matrix{};
    matrix.fill(16);
    return matrix;
}
} // namespace

std::optional<TLoadedMatrices> ParseSequenceHeader(const TUnit& unit) {
    TBitReader bits(unit);
    bits.Skip(8);                                 // the start code value
    // 62 bits of fixed-length fields, so the two load flags come right after them.
    bits.Skip(12 + 12 + 4 + 4 + 18 + 1 + 10 + 1); // size, aspect, rate, bit rate, VBV, flags
    TLoadedMatrices matrices;
    matrices.IntraLoaded = bits.Bit();
    matrices.Intra = matrices.IntraLoaded ? ReadZigZagMatrix(bits) : DefaultIntra();
    matrices.InterLoaded = bits.Bit();
    matrices.Inter = matrices.InterLoaded ? ReadZigZagMatrix(bits) : DefaultInter();
    // A sequence header also resets the chroma matrices to the luma pair; only a later quant
    // matrix extension can set them apart.
    matrices.ChromaIntra = matrices.Intra;
    matrices.ChromaInter = matrices.Inter;
    if (bits.Overrun())
        return std::nullopt;
    return matrices;
}

std::optional<unsigned> ExtensionId(const TUnit& unit) {
    if (unit.size() < 2)
        return std::nullopt;
    return unit[1] >> 4;
}

bool ApplyQuantMatrixExtension(const TUnit& unit, TLoadedMatrices& matrices) {
    TBitReader bits(unit);
    bits.Skip(8 + 4); // the start code value and the extension id
    // Edits a copy, so a unit cut short inside its luma matrices leaves `matrices` untouched when
    // false is returned.
    TLoadedMatrices changed = matrices;
    if (bits.Bit()) {
        changed.Intra = changed.ChromaIntra = ReadZigZagMatrix(bits);
        changed.IntraLoaded = true;
    }
    if (bits.Bit()) {
        changed.Inter = changed.ChromaInter = ReadZigZagMatrix(bits);
        changed.InterLoaded = true;
    }
    if (bits.Overrun())
        return false;
    // The chroma matrices of 4:2:2 and 4:4:4 follow; a unit cut before them keeps the luma.
    TLoadedMatrices withChroma = changed;
    if (bits.Bit())
        withChroma.ChromaIntra = ReadZigZagMatrix(bits);
    if (bits.Bit())
        withChroma.ChromaInter = ReadZigZagMatrix(bits);
    matrices = bits.Overrun() ? changed : withChroma;
    return true;
}

std::string MatrixDamage(const TLoadedMatrices& matrices) {
    const std::pair<const TMatrix*, const char*> named[] = {
        {&matrices.Intra, "intra matrix"},
        {&matrices.Inter, "non-intra matrix"},
        {&matrices.ChromaIntra, "chroma intra matrix"},
        {&matrices.ChromaInter, "chroma non-intra matrix"}};
    for (const auto& [matrix, name] : named) {
        // Reports only the first zero found, taking the matrices in the listed order; cell 11
        // gives row 1, column 3.
        const auto zero = std::find(matrix->begin(), matrix->end(), 0);
        if (zero == matrix->end())
            continue;
        const auto cell = static_cast<std::size_t>(zero - matrix->begin());
        return std::string("a 0 in the ") + name + " at row " + std::to_string(cell / 8) +
               ", column " + std::to_string(cell % 8);
    }
    return {};
}

bool ChromaDiffers(const TLoadedMatrices& matrices) {
    return matrices.ChromaIntra != matrices.Intra || matrices.ChromaInter != matrices.Inter;
}

} // namespace pellavo::mpeg12
