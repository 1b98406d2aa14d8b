#include "core/streams/Mpeg4Vol.h"
#include "core/streams/BitReader.h"

namespace pellavo::mpeg4 {

// ISO/IEC 14496-2, 6.3.3: the default intra and non-intra matrices, built-in tables of the model.
const TMatrix DefaultIntra = detail::Mpeg4DefaultIntra;
const TMatrix DefaultInter = detail::Mpeg4DefaultInter;

namespace {
enum TShape : unsigned { Rectangular = 0, Binary = 1, BinaryOnly = 2, Grayscale = 3 };
enum TSprite : unsigned { NoSprite = 0, StaticSprite = 1, GlobalMotion = 2 };

// Up to 64 values in zigzag order; a 0 ends the list early and the last value fills the rest.
std::optional<TMatrix> ReadMatrix(TBitReader& bits) {
    TMatrix matrix{};
    std::uint8_t last = 0;
    std::size_t k = 0;
    for (; k < MatrixSize; ++k) {
        const auto value = static_cast<std::uint8_t>(bits.Bits(8));
        if (value == 0)
            break;
        matrix[NaturalIndexOfZigZag(k)] = last = value;
    }
    if (k == 0)
        return std::nullopt; // the list cannot end before its first value
    for (; k < MatrixSize; ++k)
        matrix[NaturalIndexOfZigZag(k)] = last;
    return matrix;
}

bool ReadLoadedMatrix(TBitReader& bits, TMatrix& matrix, bool& loaded) {
    loaded = bits.Bit();
    if (!loaded)
        return true;
    const std::optional<TMatrix> read = ReadMatrix(bits);
    if (read)
        matrix = *read;
    return read.has_value();
}

int TimeIncrementBits(unsigned resolution) {
    int count = 1;
    while ((1U << count) < resolution)
        ++count;
    return count;
}

void SkipVbvParameters(TBitReader& bits) {
    bits.Skip(15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1);
}

void SkipSpriteParameters(TBitReader& bits, unsigned sprite) {
    if (sprite != GlobalMotion)
        bits.Skip(4 * (13 + 1)); // width, height, left and top, each with a marker
    bits.Skip(6 + 2 + 1);        // warping points, accuracy, brightness change
    if (sprite != GlobalMotion)
        bits.Skip(1); // low latency sprite
}

// Reads up to quant_type; returns the shape, or nothing where the layer has no texture.
std::optional<unsigned> SkipToQuantType(TBitReader& bits) {
    bits.Skip(8 + 1 + 8); // start code value, random accessible, object type
    unsigned verid = 1;
    if (bits.Bit()) {
        verid = bits.Bits(4);
        bits.Skip(3);
    }
    if (bits.Bits(4) == 15)
        bits.Skip(16); // extended pixel aspect ratio
    if (bits.Bit()) {
        bits.Skip(2 + 1); // chroma format, low delay
        if (bits.Bit())
            SkipVbvParameters(bits);
    }
    const unsigned shape = bits.Bits(2);
    if (shape == Grayscale && verid != 1)
        bits.Skip(4);
    bits.Skip(1);
    const unsigned resolution = bits.Bits(16);
    bits.Skip(1);
    if (resolution == 0 || shape == BinaryOnly)
        return std::nullopt;
    if (bits.Bit())
        bits.Skip(static_cast<std::size_t>(TimeIncrementBits(resolution)));
    if (shape == Rectangular)
        bits.Skip(1 + 13 + 1 + 13 + 1);
    bits.Skip(1 + 1); // interlaced, OBMC disable
    const unsigned sprite = bits.Bits(verid == 1 ? 1 : 2);
    if (sprite == StaticSprite || sprite == GlobalMotion)
        SkipSpriteParameters(bits, sprite);
    if (verid != 1 && shape != Rectangular)
        bits.Skip(1); // SA-DCT disable
    if (bits.Bit())
        bits.Skip(4 + 4); // quant precision, bits per pixel
    if (shape == Grayscale)
        bits.Skip(3);
    return shape;
}
} // namespace

std::optional<TVolMatrices> ParseVol(const TUnit& unit) {
    TBitReader bits(unit);
    if (!SkipToQuantType(bits))
        return std::nullopt;
    TVolMatrices vol;
    vol.MpegQuantization = bits.Bit();
    TLoadedMatrices& matrices = vol.Matrices;
    matrices.Intra = DefaultIntra;
    matrices.Inter = DefaultInter;
    if (vol.MpegQuantization && !(ReadLoadedMatrix(bits, matrices.Intra, matrices.IntraLoaded) &&
                                  ReadLoadedMatrix(bits, matrices.Inter, matrices.InterLoaded)))
        return std::nullopt;
    if (bits.Overrun())
        return std::nullopt;
    return vol;
}

} // namespace pellavo::mpeg4
