#include "core/model/ValueColour.h"

#include <cmath>

namespace pellavo {

std::uint8_t ValueHue(std::uint8_t value) {
    if (value < 8)
        return 216;
    const double t = (value - 8) / 256.0;
    const double r = std::cbrt(t);
    // nearbyint rounds halves to even under the default rounding mode.
    return static_cast<std::uint8_t>(80 - static_cast<int>(std::nearbyint(80.0 * r)));
}

namespace {
constexpr int HlsMax = 240;
constexpr int RgbMax = 255;

// One channel of the colour: where the (shifted) hue lies between the two midpoints.
int HueToChannel(int hue, int mid1, int mid2) {
    if (hue > HlsMax)
        hue -= HlsMax;
    else if (hue < 0)
        hue += HlsMax;
    if (hue < HlsMax / 6)
        return mid1 + ((mid2 - mid1) * hue + HlsMax / 12) / (HlsMax / 6);
    if (hue < HlsMax / 2)
        return mid2;
    if (hue < HlsMax * 2 / 3)
        return mid1 + ((mid2 - mid1) * (HlsMax * 2 / 3 - hue) + HlsMax / 12) / (HlsMax / 6);
    return mid1;
}

int ToRgbScale(int channel) {
    return (channel * RgbMax + HlsMax / 2) / HlsMax;
}
} // namespace

TColor HlsToColor(std::uint16_t hue, std::uint16_t luminance, std::uint16_t saturation) {
    const int h = hue, l = luminance, s = saturation;
    if (s == 0) {
        const int grey = l * RgbMax / HlsMax;
        return MakeColor(grey, grey, grey);
    }
    // The two "magic" midpoints of the Windows colour model.
    const int mid2 = l > HlsMax / 2 ? l + s - (l * s + HlsMax / 2) / HlsMax
                                    : ((HlsMax + s) * l + HlsMax / 2) / HlsMax;
    const int mid1 = 2 * l - mid2;
    return MakeColor(ToRgbScale(HueToChannel(h + HlsMax / 3, mid1, mid2)),
                     ToRgbScale(HueToChannel(h, mid1, mid2)),
                     ToRgbScale(HueToChannel(h - HlsMax / 3, mid1, mid2)));
}

} // namespace pellavo
