#include "core/streams/HevcParameterSets.h"
#include "core/streams/BitReader.h"

#include <algorithm>

namespace pellavo::hevc {

namespace {
// The up-right diagonal scan of 6.5.3 for a side x side block: position i of the scan as a
// row-by-row index. Scaling lists travel in this order.
template <std::size_t Side> constexpr std::array<std::uint8_t, Side * Side> DiagonalScan() {
    std::array<std::uint8_t, Side * Side> scan{};
    std::size_t i = 0;
    for (std::size_t diagonal = 0; i < Side * Side; ++diagonal)
        for (std::size_t x = 0; x <= diagonal; ++x) {
            const std::size_t y = diagonal - x; // from the bottom left up to the top right
            if (x < Side && y < Side)
                scan[i++] = static_cast<std::uint8_t>(y * Side + x);
        }
    return scan;
}
constexpr auto Scan4x4 = DiagonalScan<4>();
constexpr auto Scan8x8 = DiagonalScan<8>();

std::uint8_t NaturalIndex(std::size_t sizeId, std::size_t scanPosition) {
    return sizeId == 0 ? Scan4x4[scanPosition] : Scan8x8[scanPosition];
}

// Table 7-6: the default lists of sizeId 1..3, matrixId 0..2 (intra) and 3..5 (inter), in
// the order of transmission (the up-right diagonal scan).
constexpr std::array<std::uint8_t, 64> DefaultIntraScan = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 16, 17, 18, 17, 18, 18, 17, 18, 21,
    19, 20, 21, 20, 19, 21, 24, 22, 22, 24, 24, 22, 22, 24, 25, 25, 27, 30, 27, 25, 25, 29,
    31, 35, 35, 31, 29, 36, 41, 44, 41, 36, 47, 54, 54, 47, 65, 70, 65, 88, 88, 115};
constexpr std::array<std::uint8_t, 64> DefaultInterScan = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 20,
    20, 20, 20, 20, 20, 20, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 28,
    28, 28, 28, 28, 28, 33, 33, 33, 33, 33, 41, 41, 41, 41, 54, 54, 54, 71, 71, 91};

TScalingLists MakeDefaultLists() {
    TScalingLists lists;
    for (std::size_t sizeId = 0; sizeId < SizeCount; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < ListCount; ++matrixId) {
            TMatrix& values = lists.Values[sizeId][matrixId];
            if (sizeId == 0) { // table 7-5: flat 16
                std::fill_n(values.begin(), 16, std::uint8_t{16});
                continue;
            }
            const auto& scan = matrixId < 3 ? DefaultIntraScan : DefaultInterScan;
            for (std::size_t i = 0; i < 64; ++i)
                values[Scan8x8[i]] = scan[i];
            if (HasDc(sizeId))
                lists.Dc[sizeId][matrixId] = 16;
        }
    return lists;
}

// Lists a stream does not code (32x32 chroma) are the 16x16 ones (7.4.5, ChromaArrayType 3).
void FillUncodedLists(TScalingLists& lists) {
    for (std::size_t matrixId = 0; matrixId < ListCount; ++matrixId)
        if (!IsCoded(3, matrixId)) {
            lists.Values[3][matrixId] = lists.Values[2][matrixId];
            lists.Dc[3][matrixId] = lists.Dc[2][matrixId];
        }
}

// scaling_list_data() of 7.3.4 with the semantics of 7.4.5; false for a prediction from a list
// that does not exist.
bool ReadScalingListData(TBitReader& bits, TScalingLists& lists) {
    for (std::size_t sizeId = 0; sizeId < SizeCount; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < ListCount; matrixId += sizeId == 3 ? 3 : 1) {
            TMatrix& values = lists.Values[sizeId][matrixId];
            std::uint8_t& dc = lists.Dc[sizeId][matrixId]; // stays 0 below 16x16
            if (!bits.Bit()) {                             // scaling_list_pred_mode_flag 0: a copy
                const std::uint32_t delta = bits.Ue();     // scaling_list_pred_matrix_id_delta
                const std::size_t step = sizeId == 3 ? 3 : 1;
                if (delta > matrixId / step)
                    return false;
                const TScalingLists& source = delta == 0 ? DefaultLists() : lists;
                const std::size_t reference = matrixId - delta * step;
                values = source.Values[sizeId][reference];
                dc = source.Dc[sizeId][reference];
                continue;
            }
            int next = 8;
            if (HasDc(sizeId)) {
                next = (bits.Se() + 8) & 0xFF; // scaling_list_dc_coef_minus8, in -7..247
                dc = static_cast<std::uint8_t>(next);
            }
            const std::size_t count = sizeId == 0 ? 16 : 64;
            for (std::size_t i = 0; i < count; ++i) {
                next = (next + bits.Se()) & 0xFF; // (nextCoef + delta + 256) % 256
                values[NaturalIndex(sizeId, i)] = static_cast<std::uint8_t>(next);
            }
        }
    FillUncodedLists(lists);
    return !bits.Overrun();
}

// profile_tier_level(1, maxSubLayersMinus1) of 7.3.3: fixed-length fields only.
void SkipProfileTierLevel(TBitReader& bits, unsigned maxSubLayersMinus1) {
    constexpr std::size_t ProfileBits = 88; // space, tier, idc, 32 flags, 48 bits of constraints
    bits.Skip(ProfileBits + 8);             // and the general level
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = bits.Bit();
        levelPresent[i] = bits.Bit();
    }
    if (maxSubLayersMinus1 > 0)
        bits.Skip(2 * (8 - maxSubLayersMinus1));
    for (unsigned i = 0; i < maxSubLayersMinus1; ++i)
        bits.Skip((profilePresent[i] ? ProfileBits : 0) + (levelPresent[i] ? 8 : 0));
}

void SkipUes(TBitReader& bits, std::size_t count) {
    for (std::size_t i = 0; i < count && !bits.Overrun(); ++i)
        bits.Ue();
}

// The tile fields of the picture set; false for more tiles than a picture may have.
bool SkipTiles(TBitReader& bits) {
    constexpr std::uint32_t MaxTileColumns = 20; // level 6.2: at most 20 columns, 22 rows
    constexpr std::uint32_t MaxTileRows = 22;
    const std::uint32_t columnsMinus1 = bits.Ue();
    const std::uint32_t rowsMinus1 = bits.Ue();
    if (columnsMinus1 >= MaxTileColumns || rowsMinus1 >= MaxTileRows)
        return false;
    if (!bits.Bit()) // uniform_spacing_flag
        SkipUes(bits, columnsMinus1 + rowsMinus1);
    bits.Skip(1); // loop_filter_across_tiles_enabled_flag
    return true;
}
} // namespace

std::string ListName(std::size_t sizeId, std::size_t matrixId) {
    static const char* const sizes[] = {"4X4", "8X8", "16X16", "32X32"};
    static const char* const components[] = {"LUMA", "CHROMAU", "CHROMAV"};
    return std::string(matrixId < 3 ? "INTRA" : "INTER") + sizes[sizeId % SizeCount] + "_" +
           components[matrixId % 3];
}

const TScalingLists& DefaultLists() {
    static const TScalingLists lists = MakeDefaultLists();
    return lists;
}

TScalingLists ListsOfPair(const TMatrixPair& pair) {
    TScalingLists lists;
    for (std::size_t matrixId = 0; matrixId < ListCount; ++matrixId) {
        const std::uint8_t* matrix = pair.data() + (matrixId < 3 ? IntraOffset : InterOffset);
        const std::array<std::uint8_t, 16> small = Matrix4x4Of(matrix);
        std::copy(small.begin(), small.end(), lists.Values[0][matrixId].begin());
        for (std::size_t sizeId = 1; sizeId < SizeCount; ++sizeId) {
            std::copy_n(matrix, MatrixSize, lists.Values[sizeId][matrixId].begin());
            if (HasDc(sizeId))
                lists.Dc[sizeId][matrixId] = matrix[0];
        }
    }
    return lists;
}

TUnit RbspOf(const TUnit& nal) {
    return RbspAfterHeader(nal, 2);
}

std::optional<TSps> ParseSps(const TUnit& nal) {
    const TUnit rbsp = RbspOf(nal);
    TBitReader bits(rbsp);
    bits.Skip(4); // sps_video_parameter_set_id
    const unsigned maxSubLayersMinus1 = bits.Bits(3);
    bits.Skip(1); // sps_temporal_id_nesting_flag
    if (maxSubLayersMinus1 > 6)
        return std::nullopt;
    SkipProfileTierLevel(bits, maxSubLayersMinus1);
    TSps sps;
    sps.Id = bits.Ue();
    if (sps.Id > MaxSpsId)
        return std::nullopt;
    if (bits.Ue() == 3) // chroma_format_idc
        bits.Skip(1);   // separate_colour_plane_flag
    SkipUes(bits, 2);   // picture width and height
    if (bits.Bit())     // conformance_window_flag
        SkipUes(bits, 4);
    SkipUes(bits, 3); // bit depths, log2_max_pic_order_cnt_lsb_minus4
    const bool orderingForEachLayer = bits.Bit();
    SkipUes(bits, 3 * (orderingForEachLayer ? maxSubLayersMinus1 + 1 : 1));
    SkipUes(bits, 6); // coding and transform block sizes, transform hierarchy depths
    sps.ScalingEnabled = bits.Bit();
    if (sps.ScalingEnabled) {
        sps.DataPresent = bits.Bit();
        if (sps.DataPresent && !ReadScalingListData(bits, sps.Lists))
            return std::nullopt;
    }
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
    bits.Skip(7);     // dependent slices, output flag, extra slice header bits, sign hiding, cabac
    SkipUes(bits, 2); // default reference counts
    bits.Se();        // init_qp_minus26
    bits.Skip(2);     // constrained intra prediction, transform skip
    if (bits.Bit())   // cu_qp_delta_enabled_flag
        bits.Ue();
    bits.Se(); // Cb and Cr QP offsets
    bits.Se();
    bits.Skip(4); // slice QP offsets, weighted prediction, weighted bi-prediction, bypass
    const bool tiles = bits.Bit();
    bits.Skip(1); // entropy_coding_sync_enabled_flag
    if (tiles && !SkipTiles(bits))
        return std::nullopt;
    bits.Skip(1);   // pps_loop_filter_across_slices_enabled_flag
    if (bits.Bit()) // deblocking_filter_control_present_flag
    {
        bits.Skip(1);    // deblocking_filter_override_enabled_flag
        if (!bits.Bit()) // pps_deblocking_filter_disabled_flag
        {
            bits.Se();
            bits.Se();
        }
    }
    pps.DataPresent = bits.Bit();
    if (pps.DataPresent && !ReadScalingListData(bits, pps.Lists))
        return std::nullopt;
    if (bits.Overrun())
        return std::nullopt;
    return pps;
}

std::optional<unsigned> SlicePpsId(const TUnit& nal) {
    if (nal.size() < 2)
        return std::nullopt;
    const TUnit rbsp = RbspOf(nal);
    TBitReader bits(rbsp);
    bits.Skip(1); // first_slice_segment_in_pic_flag
    const unsigned type = NalType(nal[0]);
    if (type >= 16 && type <= 23)
        bits.Skip(1); // no_output_of_prior_pics_flag
    const std::uint32_t id = bits.Ue();
    if (bits.Overrun() || id > MaxPpsId)
        return std::nullopt;
    return id;
}

TEffectiveLists EffectiveLists(const TSps& sps, const TPps& pps) {
    TEffectiveLists effective;
    if (!sps.ScalingEnabled) {
        for (auto& size : effective.Lists.Values)
            for (TMatrix& values : size)
                values.fill(16);
        for (auto& size : effective.Lists.Dc)
            size.fill(16);
        return effective;
    }
    if (pps.DataPresent)
        effective = {TListSource::Pps, pps.Lists};
    else if (sps.DataPresent)
        effective = {TListSource::Sps, sps.Lists};
    else
        effective = {TListSource::Defaults, DefaultLists()};
    return effective;
}

} // namespace pellavo::hevc
