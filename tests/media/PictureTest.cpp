/*
 * Tests the picture helpers on in-memory inputs. These cover the synthetic test picture's content
 * zones and the conversion of packed RGB, which is cropped to multiples of 16, scaled down to fit
 * 4080 or refused. They also cover studio-range colour conversion and centred cropping, the round
 * trip back to RGB, shifting with border repetition, and the amplified difference image. Pixels
 * are read through Luma from the row-major Y plane.
 */
#include "media/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace pellavo::media {
namespace {

// Y is row-major with Width bytes per row; casting y first makes the offset arithmetic run in
// size_t rather than int.
std::uint8_t Luma(const TPicture& picture, int x, int y) {
    return picture.Y[static_cast<std::size_t>(y) * picture.Width + x];
}

TEST(PictureTest, TestPictureHasEveryKindOfContent) {
    const TPicture picture = MakeTestPicture(720, 576);
    ASSERT_EQ(picture.Width, 720);
    ASSERT_EQ(picture.Height, 576);
    ASSERT_EQ(picture.Y.size(), 720u * 576u);
    // Chroma planes are half width and half height: 720 x 576 gives 360 x 288.
    ASSERT_EQ(picture.U.size(), 360u * 288u);
    // Zone plate: smooth near its centre, alternating pixel by pixel in its corner.
    EXPECT_LT(std::abs(Luma(picture, 180, 144) - Luma(picture, 181, 144)), 4);
    // Takes the largest step between neighbouring pixels in row 1 near the left edge; a step above
    // 100 shows pixel-by-pixel alternation there.
    int cornerStep = 0;
    for (int x = 1; x < 8; ++x)
        cornerStep = std::max(cornerStep, std::abs(Luma(picture, x, 1) - Luma(picture, x - 1, 1)));
    EXPECT_GT(cornerStep, 100);
    // Text: two levels only.
    std::set<int> levels;
    // Scans rows 0 to 287 and columns 352 to 719; every value seen there must be one of the two
    // text levels, and both must occur.
    for (int y = 0; y < 288; ++y)
        for (int x = 352; x < 720; ++x)
            levels.insert(Luma(picture, x, y));
    EXPECT_EQ(levels, (std::set<int>{32, 224}));
    // Gradient: rising left to right up to the quadrant's macroblock border; flat area: one value.
    for (int x = 1; x < 352; ++x)
        EXPECT_GE(Luma(picture, x, 400), Luma(picture, x - 1, 400));
    // The row must rise by more than 200 levels across columns 0 to 351, so the gradient spans
    // most of the byte range.
    EXPECT_LT(Luma(picture, 0, 400) + 200, Luma(picture, 351, 400));
    // Row 300, columns 360 to 719: every byte must be 120.
    EXPECT_TRUE(std::all_of(picture.Y.begin() + 300 * 720 + 360,
                            picture.Y.begin() + 300 * 720 + 720,
                            [](std::uint8_t value) { return value == 120; }));
    // The smallest picture can be made too.
    EXPECT_EQ(MakeTestPicture(16, 16).Y.size(), 256u);
}

std::vector<std::uint8_t> SolidRgb(int width, int height, std::uint8_t r, std::uint8_t g,
                                   std::uint8_t b) {
    // Packed rows with no padding, so callers pass width * 3 as the stride.
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < width * height; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    return rgb;
}

TEST(PictureTest, RgbIsCroppedScaledOrRefused) {
    struct Case {
        int Width, Height;
        bool Ok;
        int OutWidth, OutHeight;
        std::string Message; // the note when Ok, else the error
    };
    // Sizes are cropped down to multiples of 16, after scaling to fit 4080. For example, 5000 x
    // 100 scales by 4080/5000, and 100 becomes 81.6, truncated to 81, then cropped to 80.
    // Likewise, 4096 x 64 gives 63.75, so 63, then 48. 9000 x 20 would give about 9 rows, below
    // 16, so it is refused.
    const Case cases[] = {
        {16, 16, true, 16, 16, ""},
        {33, 50, true, 32, 48, "Cropped to 32 x 48 (a multiple of 16)"},
        // MPEG-2's size fields hold at most 4095, and the encoder takes multiples of 16.
        {5000, 100, true, 4080, 80,
         "Scaled down from 5000 x 100 to 4080 x 81; cropped to 4080 x 80 (a multiple of 16)"},
        {4096, 64, true, 4080, 48,
         "Scaled down from 4096 x 64 to 4080 x 63; cropped to 4080 x 48 (a multiple of 16)"},
        {32, 4097, true, 16, 4080,
         "Scaled down from 32 x 4097 to 31 x 4080; cropped to 16 x 4080 (a multiple of 16)"},
        {4080, 16, true, 4080, 16, ""},
        {15, 40, false, 0, 0, "The picture is 15 x 40 pixels; the preview needs at least 16 x 16"},
        {9000, 20, false, 0, 0,
         "The picture is 9000 x 20 pixels; scaled down to fit 4080 x 4080 it would be too thin"},
    };
    for (const Case& c : cases) {
        // A solid grey fill, so only the sizes and messages are under test.
        const auto rgb = SolidRgb(c.Width, c.Height, 90, 90, 90);
        const TPictureResult result = PictureFromRgb(rgb.data(), c.Width, c.Height, c.Width * 3);
        EXPECT_EQ(result.Ok, c.Ok) << c.Width << " x " << c.Height;
        // Message is compared with Note on success and with Error on refusal; an empty Note means
        // the size was kept.
        EXPECT_EQ(result.Ok ? result.Note : result.Error, c.Message);
        EXPECT_EQ(result.Picture.Width, c.OutWidth);
        EXPECT_EQ(result.Picture.Height, c.OutHeight);
        // A refused result must carry a 0 x 0 picture with an empty Y plane.
        EXPECT_EQ(result.Picture.Y.size(), static_cast<std::size_t>(c.OutWidth) * c.OutHeight);
    }
}

TEST(PictureTest, RgbColoursAndCropCentre) {
    // Studio-range BT.601, as MPEG-2 codes it.
    struct Case {
        std::uint8_t R, G, B;
        int Y, U, V;
    };
    for (const Case& c : {Case{128, 128, 128, 126, 128, 128}, Case{255, 0, 0, 81, 90, 240},
                          Case{0, 0, 255, 41, 240, 110}}) {
        const auto rgb = SolidRgb(32, 16, c.R, c.G, c.B);
        const TPicture picture = PictureFromRgb(rgb.data(), 32, 16, 32 * 3).Picture;
        // On a solid picture any sample will do: Y[37] is row 1, column 5 of the 32-wide luma
        // plane, and U[9]/V[9] lie in the first row of the 16-wide chroma planes.
        EXPECT_NEAR(picture.Y[37], c.Y, 1);
        EXPECT_NEAR(picture.U[9], c.U, 1);
        EXPECT_NEAR(picture.V[9], c.V, 1);
    }
    // 36 columns become 32: two go on each side, so source column 2 is column 0. Lines are
    // padded to 112 bytes, as image libraries align them.
    std::vector<std::uint8_t> rgb(112 * 16, 0);
    // Each row gets one white pixel at source column 2; the rest stays black. Of the 112 bytes per
    // row, 36 * 3 = 108 hold pixels.
    for (int y = 0; y < 16; ++y)
        std::fill_n(rgb.begin() + y * 112 + 2 * 3, 3, 255);
    const TPicture picture = PictureFromRgb(rgb.data(), 36, 16, 112).Picture;
    ASSERT_EQ(picture.Width, 32);
    // The crop removes (36 - 32) / 2 = 2 columns from each side, so the white column lands at 0 as
    // studio white 235, and the black columns become 16.
    EXPECT_EQ(Luma(picture, 0, 5), 235);
    EXPECT_EQ(Luma(picture, 1, 5), 16);
    EXPECT_EQ(Luma(picture, 31, 5), 16);
}

TEST(PictureTest, RgbOfAPictureRoundTrips) {
    const auto rgb = SolidRgb(48, 32, 200, 60, 30);
    const TPicture picture = PictureFromRgb(rgb.data(), 48, 32, 48 * 3).Picture;
    const std::vector<std::uint8_t> back = PictureToRgb(picture);
    ASSERT_EQ(back.size(), rgb.size());
    // A tolerance of 3 per byte absorbs rounding in both conversions.
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_NEAR(back[i], rgb[i], 3) << i;
}

TEST(PictureTest, MovedPictureRepeatsTheBorder) {
    const TPicture picture = MakeTestPicture(64, 48);
    // Each output pixel (x, y) reads source (x - 4, y - 2), clamped at the left and top edges. So
    // (2, 30) reads (0, 28), (40, 1) reads (36, 0), and (63, 47) reads (59, 45).
    const TPicture moved = MovedPicture(picture, 4, 2);
    for (const auto& [x, y, fromX, fromY] :
         {std::tuple{10, 10, 6, 8}, {63, 47, 59, 45}, {0, 0, 0, 0}, {2, 30, 0, 28}, {40, 1, 36, 0}})
        EXPECT_EQ(Luma(moved, x, y), Luma(picture, fromX, fromY)) << x << ", " << y;
    // Chroma moves by half the shift, (2, 1): in the 32-wide plane, row 5 column 9 comes from row
    // 4 column 7.
    EXPECT_EQ(moved.U[5 * 32 + 9], picture.U[4 * 32 + 7]);
}

TEST(PictureTest, DifferenceIsAmplifiedAboutMidGrey) {
    TPicture original = BlankPicture(16, 16);
    TPicture decoded = original;
    decoded.Y[0] = 131; // +3
    decoded.Y[1] = 120; // -8
    decoded.Y[2] = 255; // +127, clipped
    // Each difference is 128 + 4 * (decoded - original), clipped to 0..255. Thus +3 gives 140 and
    // -8 gives 96. +127 gives 636, clipped to 255, and an unchanged pixel gives 128.
    const TPicture difference = AmplifiedDifference(original, decoded, 4);
    EXPECT_EQ(difference.Y[0], 140);
    EXPECT_EQ(difference.Y[1], 96);
    EXPECT_EQ(difference.Y[2], 255);
    EXPECT_EQ(difference.Y[3], 128);
}

} // namespace
} // namespace pellavo::media
