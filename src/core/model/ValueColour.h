#pragma once
// The colour of a matrix value: a hue on the 0..240 scale of the Windows colour model, turned
// into red, green and blue by the same integer conversion the Windows colour dialog uses.

#include <cstdint>

namespace pellavo {

// $00BBGGRR, red in the lowest byte.
using TColor = std::uint32_t;

constexpr int ColorRed(TColor c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int ColorGreen(TColor c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int ColorBlue(TColor c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
constexpr TColor MakeColor(int red, int green, int blue) {
    return static_cast<TColor>(red) | (static_cast<TColor>(green) << 8) |
           (static_cast<TColor>(blue) << 16);
}

// Green (80) for 8, through yellow to red (1) for 255; pink (216) below 8.
[[nodiscard]] std::uint8_t ValueHue(std::uint8_t value);

// Hue, luminance and saturation on 0..240 to a colour with channels on 0..255.
[[nodiscard]] TColor HlsToColor(std::uint16_t hue, std::uint16_t luminance,
                                std::uint16_t saturation);

// Luminance and saturation of each place that colours a value.
constexpr std::uint16_t CellLuminance = 192, CellSaturation = 192;
constexpr std::uint16_t BarLuminance = 128, BarSaturation = 240;

[[nodiscard]] inline TColor CellColor(std::uint8_t value) {
    return HlsToColor(ValueHue(value), CellLuminance, CellSaturation);
}

} // namespace pellavo
