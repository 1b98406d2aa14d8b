#pragma once
// The MPEG-4 part 2 video object layer header and the matrices it carries.

#include "core/streams/StreamHeaderTypes.h"

#include <optional>

namespace pellavo {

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

} // namespace pellavo
