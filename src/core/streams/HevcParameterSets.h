#pragma once
// The HEVC sequence and picture parameter sets and the scaling lists they carry
// (ITU-T H.265 | ISO/IEC 23008-2, 7.3.2.2, 7.3.2.3 and scaling_list_data() of 7.3.4).

#include "core/streams/StreamHeaderTypes.h"

#include <array>
#include <optional>
#include <string>

namespace pellavo::hevc {

constexpr unsigned SpsNal = 33;
constexpr unsigned PpsNal = 34;
constexpr unsigned MaxSpsId = 15;
constexpr unsigned MaxPpsId = 63;

// The two bytes of a NAL unit header: its type, and its layer (0 for the base layer).
[[nodiscard]] constexpr unsigned NalType(std::uint8_t first) {
    return (first >> 1) & 0x3FU;
}
[[nodiscard]] constexpr unsigned LayerId(std::uint8_t first, std::uint8_t second) {
    return (first & 1U) << 5 | second >> 3;
}
// The coded slice segments (TRAIL_N .. CRA_NUT, table 7-1).
[[nodiscard]] constexpr bool IsSlice(unsigned type) {
    return type <= 9 || (type >= 16 && type <= 21);
}

// Sizes (sizeId) 4x4, 8x8, 16x16, 32x32; lists (matrixId) intra Y, Cb, Cr, then inter Y, Cb,
// Cr. A 32x32 block has only the luma lists in the stream; its chroma lists (4:4:4 only) are
// those of 16x16.
constexpr std::size_t SizeCount = 4;
constexpr std::size_t ListCount = 6;
constexpr std::size_t IntraLuma = 0;
constexpr std::size_t InterLuma = 3;

[[nodiscard]] constexpr std::size_t ListSide(std::size_t sizeId) {
    return sizeId == 0 ? 4 : 8;
}
[[nodiscard]] constexpr bool HasDc(std::size_t sizeId) {
    return sizeId >= 2;
}
[[nodiscard]] constexpr bool IsCoded(std::size_t sizeId, std::size_t matrixId) {
    return sizeId < 3 || matrixId % 3 == 0;
}
// The list's name as x265's and HM's scaling list files write it: "INTRA8X8_LUMA",
// "INTER16X16_CHROMAU", ...
[[nodiscard]] std::string ListName(std::size_t sizeId, std::size_t matrixId);

// Every list, row by row: 4 x 4 values for sizeId 0, 8 x 8 for the others (the decoder repeats
// each over 2 x 2 or 4 x 4 coefficients of a 16x16 or 32x32 block), and the DC value that
// replaces the (0,0) one for 16x16 and 32x32.
struct TScalingLists {
    std::array<std::array<TMatrix, ListCount>, SizeCount> Values{};
    std::array<std::array<std::uint8_t, ListCount>, SizeCount> Dc{};

    bool operator==(const TScalingLists& other) const {
        return Values == other.Values && Dc == other.Dc;
    }
};

// Table 7-5 (4x4: flat 16) and table 7-6 (larger sizes), DC 16: the lists of a stream whose
// scaling lists are on without data, and the target of a prediction from the defaults.
[[nodiscard]] const TScalingLists& DefaultLists();

// The lists an encoder sends for the pair when given it in x265's file: its 8x8 matrices for
// every size above 4x4 and every component, DC values their (0,0) values, and the 4x4 lists
// of Matrix4x4Of.
[[nodiscard]] TScalingLists ListsOfPair(const TMatrixPair& pair);

struct TSps {
    unsigned Id = 0;
    bool ScalingEnabled = false; // scaling_list_enabled_flag
    bool DataPresent = false;    // sps_scaling_list_data_present_flag
    TScalingLists Lists;         // when DataPresent
};

struct TPps {
    unsigned Id = 0;
    unsigned SpsId = 0;
    bool DataPresent = false; // pps_scaling_list_data_present_flag
    TScalingLists Lists;
};

[[nodiscard]] TUnit RbspOf(const TUnit& nal);
[[nodiscard]] std::optional<TSps> ParseSps(const TUnit& nal);
[[nodiscard]] std::optional<TPps> ParsePps(const TUnit& nal);
// The picture parameter set a slice segment refers to.
[[nodiscard]] std::optional<unsigned> SlicePpsId(const TUnit& nal);

enum class TListSource { Off, Defaults, Sps, Pps };

struct TEffectiveLists {
    TListSource Source = TListSource::Off;
    TScalingLists Lists; // all 16 when Off
};

// The lists in force for pictures that use `pps` with `sps`: the picture set's data over the
// sequence set's, the defaults when the lists are on without data, flat 16 when they are off.
[[nodiscard]] TEffectiveLists EffectiveLists(const TSps& sps, const TPps& pps);

} // namespace pellavo::hevc
