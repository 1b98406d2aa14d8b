/*
 * Builds, moves and compares planar 4:2:0 pictures. MakeTestPicture starts from BlankPicture's mid
 * grey and overwrites the luma quadrant by quadrant. It draws the top-right quadrant through
 * TextArea, which picks GlyphStroke or ResolutionBar by row, and then colours only the lower
 * chroma rows. MovedPicture and AmplifiedDifference also start from BlankPicture, so any sample
 * they do not write stays at 128.
 */
#include "core/picture/Picture.h"

#include <algorithm>
#include <cmath>

namespace pellavo {

namespace {

constexpr double Pi = 3.14159265358979323846;

std::uint8_t ClampByte(double value) {
    // lround rounds halves away from zero, so 127.5 becomes 128; the clamp then keeps results
    // outside 0..255 from wrapping in the cast to a byte.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// A small integer hash, so that the text-like strokes need no table and no random generator.
std::uint32_t Hash(std::uint32_t value) {
    // Each xor-shift folds high bits into low ones and each multiply by an odd constant spreads
    // low bits upward, so a change in one input bit reaches many output bits.
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}

// A zone plate whose local frequency rises from zero at the centre to the Nyquist limit at
// the corners, so every horizontal and vertical frequency appears somewhere.
std::uint8_t ZonePlate(int x, int y, int width, int height) {
    const double dx = x - width / 2.0;
    const double dy = y - height / 2.0;
    const double maxRadius = std::hypot(width / 2.0, height / 2.0);
    // The phase grows with the square of the radius, so its local frequency, dphase/dr over 2 pi,
    // is r / (2 maxRadius) cycles per pixel: 0 at the centre and 0.5, the Nyquist limit, where r =
    // maxRadius.
    const double phase = Pi * (dx * dx + dy * dy) / (2.0 * maxRadius);
    // Swings 100 either side of 128, from 28 to 228.
    return ClampByte(128.0 + 100.0 * std::cos(phase));
}

// Seven-segment glyphs, 5 x 7 pixels with one-pixel strokes in 7 x 10 cells, in words separated
// by spaces: edges as sharp and as fine as small print.
bool GlyphStroke(int x, int y) {
    constexpr int CellWidth = 7;
    constexpr int CellHeight = 10;
    const int column = x / CellWidth;
    const int line = y / CellHeight;
    const int gx = x % CellWidth;
    const int gy = y % CellHeight;
    // Columns 5 and 6 and rows 7 to 9 of each cell stay blank, giving the gaps between glyphs and
    // between lines.
    if (gx >= 5 || gy >= 7)
        return false;
    // The cell's line and column seed the hash, so a cell gets the same glyph on every call.
    const std::uint32_t code = Hash(static_cast<std::uint32_t>(line * 977 + column));
    if (code % 6 == 0)
        return false; // a space between words
    // The segment bits come from above the three low bits; or-ing in 0x01 always lights the top
    // bar, so no letter cell is empty.
    const std::uint32_t segments = (code >> 3) | 0x01;
    const bool left = gx == 0;
    const bool right = gx == 4;
    const bool upper = gy <= 3;
    // Row 3 counts as both upper and lower, so the vertical strokes meet the middle bar.
    const bool lower = gy >= 3;
    return (gy == 0 && (segments & 0x01)) || (gy == 3 && (segments & 0x02)) ||
           (gy == 6 && (segments & 0x04)) || (left && upper && (segments & 0x08)) ||
           (left && lower && (segments & 0x10)) || (right && upper && (segments & 0x20)) ||
           (right && lower && (segments & 0x40));
}

// Below the text: bars one, two and three pixels wide, vertical on the left, horizontal on
// the right.
bool ResolutionBar(int x, int y, int width) {
    // Over the left half, x * 3 / half runs through 0, 1 and 2, so the bars are one, two, then
    // three pixels wide by thirds; with width 360, x = 100 gives 300 / 180 = 1 and bars two wide.
    // max(1, ...) keeps a width below 2 from dividing by zero.
    const int widthOfBar = 1 + (x * 3 / std::max(1, width / 2)) % 3;
    if (x < width / 2)
        return (x / widthOfBar) % 2 == 0;
    // The same thirds restart at the middle, now setting the height of horizontal bars.
    const int heightOfBar = 1 + ((x - width / 2) * 3 / std::max(1, width / 2)) % 3;
    return (y / heightOfBar) % 2 == 0;
}

std::uint8_t TextArea(int x, int y, int width, int height) {
    const int textHeight = height * 2 / 3;
    const bool dark = y < textHeight ? GlyphStroke(x, y) : ResolutionBar(x, y, width);
    return dark ? 32 : 224;
}

} // namespace

TPicture BlankPicture(int width, int height) {
    TPicture picture;
    picture.Width = width;
    picture.Height = height;
    // Luma and both chroma planes start at 128, mid grey with no colour; the chroma planes have
    // half the size in each direction, rounded down.
    picture.Y.assign(static_cast<std::size_t>(width) * height, 128);
    picture.U.assign(static_cast<std::size_t>(width / 2) * (height / 2), 128);
    picture.V = picture.U;
    return picture;
}

TPicture MakeTestPicture(int width, int height) {
    TPicture picture = BlankPicture(width, height);
    // Quadrants on macroblock borders: zone plate, text, gradients, flat colour.
    const int splitX = std::max(16, width / 2 / 16 * 16);
    const int splitY = std::max(16, height / 2 / 16 * 16);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t& luma = picture.Y[static_cast<std::size_t>(y) * width + x];
            // The zone plate and the text are drawn in coordinates local to their quadrant, so
            // each fits its own area.
            if (y < splitY)
                luma = x < splitX ? ZonePlate(x, y, splitX, splitY)
                                  : TextArea(x - splitX, y, width - splitX, splitY);
            else if (x < splitX)
                luma = ClampByte(16.0 + 219.0 * x / std::max(1, splitX - 1));
            else
                luma = 120;
        }
    }
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * (width / 2) + x;
            // Chroma row y covers luma rows 2y and 2y + 1, so the upper quadrants keep the 128 set
            // by BlankPicture.
            if (2 * y < splitY)
                continue; // grey
            if (2 * x < splitX) {
                // U grows left to right and V grows top to bottom, each from 64 toward 192, laying
                // a plane of hues under the luma ramp.
                picture.U[at] = ClampByte(64.0 + 128.0 * x / std::max(1, splitX / 2));
                picture.V[at] =
                    ClampByte(64.0 + 128.0 * (2 * y - splitY) / std::max(1, height - splitY));
            } else {
                picture.U[at] = 110;
                picture.V[at] = 150;
            }
        }
    }
    return picture;
}

namespace {
void MovePlane(const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to, int width,
               int height, int dx, int dy) {
    for (int y = 0; y < height; ++y) {
        // Each target takes the sample dx, dy back from it, clamped to the plane; this moves the
        // content right and down and repeats the border into the uncovered edge. Both from and to
        // must hold width x height samples.
        const int sourceY = std::clamp(y - dy, 0, height - 1);
        for (int x = 0; x < width; ++x) {
            const int sourceX = std::clamp(x - dx, 0, width - 1);
            to[static_cast<std::size_t>(y) * width + x] =
                from[static_cast<std::size_t>(sourceY) * width + sourceX];
        }
    }
}
} // namespace

TPicture MovedPicture(const TPicture& picture, int dx, int dy) {
    TPicture moved = BlankPicture(picture.Width, picture.Height);
    MovePlane(picture.Y, moved.Y, picture.Width, picture.Height, dx, dy);
    // Integer halving truncates toward zero, so a move of 3 shifts the chroma by 1 and a move of
    // -3 shifts it by -1.
    MovePlane(picture.U, moved.U, picture.ChromaWidth(), picture.ChromaHeight(), dx / 2, dy / 2);
    MovePlane(picture.V, moved.V, picture.ChromaWidth(), picture.ChromaHeight(), dx / 2, dy / 2);
    return moved;
}

TPicture AmplifiedDifference(const TPicture& original, const TPicture& decoded, int gain) {
    TPicture difference = BlankPicture(original.Width, original.Height);
    // Only the luma is compared, over the shorter of the two planes; U and V stay at 128, and any
    // luma beyond count stays mid grey.
    const std::size_t count = std::min(original.Y.size(), decoded.Y.size());
    for (std::size_t i = 0; i < count; ++i)
        difference.Y[i] = ClampByte(128.0 + gain * (decoded.Y[i] - original.Y[i]));
    return difference;
}

} // namespace pellavo
