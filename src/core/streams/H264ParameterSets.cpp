/*
 * Reads H.264 sequence and picture parameter sets only as far as their 8 x 8 luma scaling lists,
 * reads a slice's picture set id, and combines a sequence set with a picture set into the two 8 x
 * 8 matrices in effect. Each parser strips the NAL header and emulation prevention bytes through
 * RbspOf and reads with one TBitReader. It checks the overrun flag at the end and gives nothing
 * for a truncated unit or an id out of range.
 */
#include "core/streams/H264ParameterSets.h"
#include "core/streams/BitReader.h"

#include <algorithm>

namespace pellavo::h264 {

namespace {
// Table 7-4, in the order of transmission (the frame zigzag scan).
constexpr std::array<std::uint8_t, 64> DefaultIntra8x8Scan = {
    6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23, 23, 23, 23, 23, 23, 25,
    25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31,
    31, 31, 31, 31, 31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42};
constexpr std::array<std::uint8_t, 64> DefaultInter8x8Scan = {
    9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21, 21, 21, 21, 21, 21, 22,
    22, 22, 22, 22, 22, 22, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27,
    27, 27, 27, 27, 27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35};

// The k-th value transmitted goes to the raster position that the zigzag scan visits k-th, so the
// result is in raster order.
TMatrix FromScanOrder(const std::array<std::uint8_t, 64>& scan) {
    TMatrix matrix{};
    for (std::size_t k = 0; k < MatrixSize; ++k)
        matrix[NaturalIndexOfZigZag(k)] = scan[k];
    return matrix;
}

// ParseSps reads the chroma format, bit depth and scaling matrix fields only for the listed
// profiles; for any other profile it stops after the id.
bool IsHighProfile(unsigned profile) {
    constexpr unsigned high[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    return std::find(std::begin(high), std::end(high), profile) != std::end(high);
}

// scaling_list() of 7.3.2.1.1.1, values in scan order. Returns false for
// useDefaultScalingMatrixFlag.
bool ReadScalingList(TBitReader& bits, std::uint8_t* list, std::size_t size) {
    // Both start at 8. Once next becomes 0, no more deltas are read and every remaining entry
    // repeats the last value, e.g. deltas 2 then -10 give entries 10, 10, 10 and so on.
    int last = 8;
    int next = 8;
    for (std::size_t j = 0; j < size; ++j) {
        if (next != 0) {
            const std::int64_t delta = bits.Se();
            // The double modulo keeps the sum in 0..255 even when it is negative: last 8 with
            // delta -10 gives -2 + 256 = 254.
            next = static_cast<int>(((last + delta) % 256 + 256) % 256);
            // A first delta that brings next to 0, such as -8 from 8, asks for the default list.
            if (j == 0 && next == 0)
                return false;
        }
        list[j] = static_cast<std::uint8_t>(next == 0 ? last : next);
        last = list[j];
    }
    return true;
}

// The matrix flag and, when it is on, six 4 x 4 lists, then the 8 x 8 luma intra and inter
// lists (the chroma 8 x 8 lists behind them are not needed).
TScalingMatrix ReadMatrix(TBitReader& bits, bool with8x8) {
    TScalingMatrix matrix;
    matrix.Present = bits.Bit();
    std::uint8_t scratch[64];
    // The 4 x 4 lists are read into scratch only to move past them; their values are dropped, and
    // OtherListsPresent records that one was sent.
    for (int i = 0; matrix.Present && i < 6; ++i) {
        if (bits.Bit()) {
            matrix.OtherListsPresent = true;
            ReadScalingList(bits, scratch, 16);
        }
    }
    for (std::size_t i = 0; matrix.Present && with8x8 && i < 2; ++i) {
        TList8x8& list = matrix.Luma8x8[i];
        list.Present = bits.Bit();
        if (!list.Present)
            continue;
        std::array<std::uint8_t, 64> scan{};
        // When the list asks for its default, position i picks the intra or the inter default
        // matrix.
        if (ReadScalingList(bits, scan.data(), 64))
            list.Values = FromScanOrder(scan);
        else
            list.Values = i == 0 ? DefaultIntra8x8 : DefaultInter8x8;
    }
    return matrix;
}

// Reads the slice group map fields only to move past them; any map type not handled here reads
// nothing further.
void SkipSliceGroups(TBitReader& bits, std::uint32_t groupsMinus1) {
    const std::uint32_t mapType = bits.Ue();
    if (mapType == 0) {
        for (std::uint32_t i = 0; i <= groupsMinus1 && !bits.Overrun(); ++i)
            bits.Ue();
    } else if (mapType == 2) {
        for (std::uint32_t i = 0; i < groupsMinus1 && !bits.Overrun(); ++i) {
            bits.Ue();
            bits.Ue();
        }
    } else if (mapType >= 3 && mapType <= 5) {
        bits.Skip(1);
        bits.Ue();
    } else if (mapType == 6) {
        const std::uint64_t units = std::uint64_t{bits.Ue()} + 1;
        int idBits = 0;
        while ((std::uint64_t{1} << idBits) < std::uint64_t{groupsMinus1} + 1)
            ++idBits;
        // Computed in 64 bits. When the ids would run past the end, skipping one bit more than is
        // left sets the overrun flag.
        if (units * static_cast<std::uint64_t>(idBits) > bits.BitsLeft())
            bits.Skip(bits.BitsLeft() + 1);
        else
            bits.Skip(static_cast<std::size_t>(units * static_cast<std::uint64_t>(idBits)));
    }
}
} // namespace

const TMatrix DefaultIntra8x8 = FromScanOrder(DefaultIntra8x8Scan);
const TMatrix DefaultInter8x8 = FromScanOrder(DefaultInter8x8Scan);

TUnit RbspOf(const TUnit& nal) {
    return RbspAfterHeader(nal, 1);
}

std::optional<TSps> ParseSps(const TUnit& nal) {
    const TUnit rbsp = RbspOf(nal);
    TBitReader bits(rbsp);
    const unsigned profile = bits.Bits(8);
    bits.Skip(16); // constraint flags, level
    TSps sps;
    sps.Id = bits.Ue();
    if (sps.Id > MaxSpsId)
        return std::nullopt;
    if (IsHighProfile(profile)) {
        if (bits.Ue() == 3)
            bits.Skip(1); // separate colour planes
        bits.Ue();        // bit depths
        bits.Ue();
        bits.Skip(1); // transform bypass
        sps.Matrix = ReadMatrix(bits, true);
    }
    // One check covers every read above, since a read past the end only sets the flag.
    if (bits.Overrun())
        return std::nullopt;
    return sps;
}

std::optional<TPps> ParsePps(const TUnit& nal) {
    const TUnit rbsp = RbspOf(nal);
    TBitReader bits(rbsp);
    TPps pps;
    pps.Id = bits.Ue();
    pps.SpsId = bits.Ue();
    if (pps.Id > MaxPpsId || pps.SpsId > MaxSpsId)
        return std::nullopt;
    bits.Skip(2); // entropy coding mode, field order flag
    const std::uint32_t groupsMinus1 = bits.Ue();
    // Larger counts are rejected, which also keeps the slice group loops short.
    if (groupsMinus1 > 7)
        return std::nullopt;
    if (groupsMinus1 > 0)
        SkipSliceGroups(bits, groupsMinus1);
    bits.Ue(); // default reference counts
    bits.Ue();
    bits.Skip(1 + 2); // weighted prediction
    bits.Se();        // initial QP, QS, chroma QP offset
    bits.Se();
    bits.Se();
    bits.Skip(3); // deblocking control, constrained intra, redundant picture count
    if (bits.Overrun())
        return std::nullopt;
    // The transform flag and the matrix are optional; when nothing comes before the stop bit, they
    // keep their defaults.
    if (bits.MoreRbspData()) {
        pps.Transform8x8 = bits.Bit();
        pps.Matrix = ReadMatrix(bits, pps.Transform8x8);
    }
    if (bits.Overrun())
        return std::nullopt;
    return pps;
}

std::optional<unsigned> SlicePpsId(const TUnit& nal) {
    const TUnit rbsp = RbspOf(nal);
    TBitReader bits(rbsp);
    bits.Ue(); // first macroblock
    bits.Ue(); // slice type
    const std::uint32_t id = bits.Ue();
    if (bits.Overrun() || id > MaxPpsId)
        return std::nullopt;
    return id;
}

// The intra result fills entries 0 to 63 and the inter result fills 64 to 127. E.g. a sequence set
// with intra list L and a picture set with a matrix but no intra list give L; the same picture set
// under a sequence set without a matrix gives the default intra matrix.
TMatrixPair EffectivePair(const TSps& sps, const TPps& pps) {
    TMatrixPair pair{};
    const TMatrix* defaults[2] = {&DefaultIntra8x8, &DefaultInter8x8};
    for (std::size_t i = 0; i < 2; ++i) {
        TMatrix values{};
        values.fill(16); // Flat_8x8_16: no matrix in either set
        const TList8x8& sequence = sps.Matrix.Luma8x8[i];
        const TList8x8& picture = pps.Matrix.Luma8x8[i];
        if (sps.Matrix.Present) // fall-back rule A
            values = sequence.Present ? sequence.Values : *defaults[i];
        if (pps.Matrix.Present && picture.Present)
            values = picture.Values;
        else if (pps.Matrix.Present && !sps.Matrix.Present) // rule A again: the default list
            values = *defaults[i];
        // else rule B: the picture set keeps the sequence set's list
        std::copy(values.begin(), values.end(), pair.begin() + static_cast<std::ptrdiff_t>(i * 64));
    }
    return pair;
}

} // namespace pellavo::h264
