#pragma once
// The H.264 sequence and picture parameter sets and the 8 x 8 luma scaling lists they carry.

#include "core/streams/StreamHeaderTypes.h"

#include <array>
#include <optional>

namespace pellavo {

// H.264 (ITU-T H.264 | ISO/IEC 14496-10): the 8 x 8 luma scaling lists of the sequence and
// picture parameter sets.
namespace h264 {
constexpr unsigned SliceNal = 1;
constexpr unsigned IdrSliceNal = 5;
constexpr unsigned SpsNal = 7;
constexpr unsigned PpsNal = 8;
constexpr unsigned MaxSpsId = 31;
constexpr unsigned MaxPpsId = 255;

[[nodiscard]] constexpr unsigned NalType(std::uint8_t header) {
    return header & 0x1FU;
}

// The payload of a NAL unit without its header byte and emulation prevention bytes.
[[nodiscard]] TUnit RbspOf(const TUnit& nal);

// Default_8x8_Intra and Default_8x8_Inter (table 7-4), row by row.
extern const TMatrix DefaultIntra8x8;
extern const TMatrix DefaultInter8x8;

// One 8 x 8 list as a parameter set has it.
struct TList8x8 {
    bool Present = false; // false: the fall-back rule chooses
    TMatrix Values{};     // row by row; the default table when useDefaultScalingMatrixFlag
};

// The scaling matrix of a sequence or picture parameter set.
struct TScalingMatrix {
    bool Present = false;            // seq_ or pic_scaling_matrix_present_flag
    bool OtherListsPresent = false;  // any 4x4 or chroma list
    std::array<TList8x8, 2> Luma8x8; // intra, inter
};

struct TSps {
    unsigned Id = 0;
    TScalingMatrix Matrix;
};

struct TPps {
    unsigned Id = 0;
    unsigned SpsId = 0;
    bool Transform8x8 = false;
    TScalingMatrix Matrix;
};

[[nodiscard]] std::optional<TSps> ParseSps(const TUnit& nal);
[[nodiscard]] std::optional<TPps> ParsePps(const TUnit& nal);
// The picture parameter set a coded slice refers to.
[[nodiscard]] std::optional<unsigned> SlicePpsId(const TUnit& nal);

// The pair in force for pictures that use `pps` with `sps`: fall-back rule A for the sequence
// set and for a picture set over a sequence set without matrices (an absent list is the
// default list), rule B for a picture set over one with matrices (an absent list is the
// sequence set's), flat 16 where neither carries a matrix.
[[nodiscard]] TMatrixPair EffectivePair(const TSps& sps, const TPps& pps);
} // namespace h264

} // namespace pellavo
