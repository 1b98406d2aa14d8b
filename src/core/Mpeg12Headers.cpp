#include "core/BitReader.h"
#include "core/StreamHeaders.h"

#include <algorithm>

namespace pellavo::mpeg12 {

namespace {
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
    bits.Skip(12 + 12 + 4 + 4 + 18 + 1 + 10 + 1); // size, aspect, rate, bit rate, VBV, flags
    TLoadedMatrices matrices;
    matrices.IntraLoaded = bits.Bit();
    matrices.Intra = matrices.IntraLoaded ? ReadZigZagMatrix(bits) : DefaultIntra();
    matrices.InterLoaded = bits.Bit();
    matrices.Inter = matrices.InterLoaded ? ReadZigZagMatrix(bits) : DefaultInter();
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
    TLoadedMatrices changed = matrices;
    if (bits.Bit()) {
        changed.Intra = ReadZigZagMatrix(bits);
        changed.IntraLoaded = true;
    }
    if (bits.Bit()) {
        changed.Inter = ReadZigZagMatrix(bits);
        changed.InterLoaded = true;
    }
    // The chroma matrices of 4:2:2 and 4:4:4 that may follow are not part of the pair.
    if (bits.Overrun())
        return false;
    matrices = changed;
    return true;
}

} // namespace pellavo::mpeg12
