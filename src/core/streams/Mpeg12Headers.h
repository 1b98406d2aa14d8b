#pragma once
// The MPEG-1 and MPEG-2 video headers that carry matrices: the sequence header and the quant
// matrix extension.

#include "core/streams/StreamHeaderTypes.h"

#include <optional>
#include <string>

namespace pellavo {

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

} // namespace pellavo
