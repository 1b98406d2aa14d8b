#pragma once
// Parsers of the video stream headers that carry quantization matrices. Each takes one unit as
// the start code splitter or a NAL length prefix delivers it (starting with the start code
// value or NAL header byte) and works only within those bytes, whatever they hold.

#include "core/Matrix.h"
#include "core/ScanTables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// MPEG-1 / MPEG-2 video (ISO/IEC 11172-2, 13818-2).
namespace mpeg12 {
constexpr std::uint8_t SequenceHeaderCode = 0xB3;
constexpr std::uint8_t ExtensionCode = 0xB5;
constexpr std::uint8_t FirstSliceCode = 0x01;
constexpr std::uint8_t LastSliceCode = 0xAF;
constexpr unsigned SequenceExtensionId = 1;
constexpr unsigned QuantMatrixExtensionId = 3;

// A sequence header replaces both matrices: the ones it carries, or the defaults.
[[nodiscard]] std::optional<TLoadedMatrices> ParseSequenceHeader(const TUnit& unit);
// The id in the top four bits of an extension unit, if it has one.
[[nodiscard]] std::optional<unsigned> ExtensionId(const TUnit& unit);
// A quant matrix extension replaces the matrices it carries and keeps the others. False if
// the unit is cut short before its luma matrices end (then `matrices` is unchanged).
[[nodiscard]] bool ApplyQuantMatrixExtension(const TUnit& unit, TLoadedMatrices& matrices);
// A matrix value of 0, which the standard forbids and decoders refuse the header for, as
// "a 0 in the intra matrix at row 0, column 3"; empty when every value is sound.
[[nodiscard]] std::string MatrixDamage(const TLoadedMatrices& matrices);
// The chroma matrices differ from the luma pair.
[[nodiscard]] bool ChromaDiffers(const TLoadedMatrices& matrices);
} // namespace mpeg12

// MPEG-4 part 2 visual (ISO/IEC 14496-2).
namespace mpeg4 {
constexpr std::uint8_t FirstVolCode = 0x20;
constexpr std::uint8_t LastVolCode = 0x2F;
constexpr std::uint8_t VopCode = 0xB6;

// The default matrices of ISO/IEC 14496-2 (6.3.3), row by row.
extern const TMatrix DefaultIntra;
extern const TMatrix DefaultInter;

struct TVolMatrices {
    bool MpegQuantization = false; // quant_type: false is H.263 quantization, without matrices
    TLoadedMatrices Matrices;      // with the defaults filled in where nothing was loaded
};

// The video object layer header; nothing if it is cut short or of a kind not read here.
[[nodiscard]] std::optional<TVolMatrices> ParseVol(const TUnit& unit);
} // namespace mpeg4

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
