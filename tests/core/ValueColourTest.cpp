#include "core/model/ValueColour.h"

#include <gtest/gtest.h>

using namespace pellavo;

TEST(ValueHue, FollowsTheCubeRootScale) {
    const std::pair<int, int> cases[] = {
        {1, 216}, {7, 216}, {8, 80},  {9, 67},   {10, 64},  {12, 60}, {16, 55}, {24, 48}, {32, 44},
        {40, 40}, {64, 32}, {96, 24}, {128, 18}, {160, 13}, {192, 8}, {224, 4}, {255, 1}};
    for (const auto& [value, hue] : cases)
        EXPECT_EQ(ValueHue(static_cast<std::uint8_t>(value)), hue) << "value " << value;
}

TEST(ValueHue, NeverLeavesItsTwoRuns) {
    int previous = 81;
    for (int v = 0; v < 256; ++v) {
        const int hue = ValueHue(static_cast<std::uint8_t>(v));
        EXPECT_NE(hue, 0) << v;
        EXPECT_FALSE(hue > 80 && hue < 216) << v;
        if (v >= 8) {
            EXPECT_LE(hue, previous) << "the hue falls as the value grows, at " << v;
            previous = hue;
        }
    }
}

TEST(HlsToColor, EndsOfTheScale) {
    for (int hue : {0, 40, 80, 160, 216, 240}) {
        EXPECT_EQ(HlsToColor(hue, 0, 240), MakeColor(0, 0, 0)) << hue;
        EXPECT_EQ(HlsToColor(hue, 240, 240), MakeColor(255, 255, 255)) << hue;
        EXPECT_EQ(HlsToColor(hue, 120, 0), MakeColor(127, 127, 127)) << hue;
    }
}

TEST(HlsToColor, PureHuesAtMiddleLuminance) {
    const struct {
        int Hue;
        TColor Color;
    } cases[] = {{0, MakeColor(255, 0, 0)},   {40, MakeColor(255, 255, 0)},
                 {80, MakeColor(0, 255, 0)},  {120, MakeColor(0, 255, 255)},
                 {160, MakeColor(0, 0, 255)}, {200, MakeColor(255, 0, 255)},
                 {20, MakeColor(255, 128, 0)}};
    for (const auto& c : cases)
        EXPECT_EQ(HlsToColor(c.Hue, 120, 240), c.Color) << c.Hue;
}

TEST(HlsToColor, MidpointsAndRoundingOfTheWindowsModel) {
    // Luminance above the middle: mid2 = l + s - (l s + 120) div 240, mid1 = 2 l - mid2.
    // (80, 192, 192): mid2 = 230, mid1 = 154; channels (154, 230, 154) scaled with rounding.
    EXPECT_EQ(HlsToColor(80, 192, 192), MakeColor(164, 244, 164));
    // Luminance at or below the middle: mid2 = ((240 + s) l + 120) div 240.
    // (80, 96, 192): mid2 = 173, mid1 = 19.
    EXPECT_EQ(HlsToColor(80, 96, 192), MakeColor(20, 184, 20));
    // Hue 1 (the top face of 255): red at mid2 = 218, green blends mid1 = 38 towards it.
    EXPECT_EQ(HlsToColor(1, 128, 192), MakeColor(232, 46, 40));
}

TEST(CellColor, ShadesOfTheScale) {
    // Every value below 8 shares one pale pink.
    for (int v = 1; v < 8; ++v)
        EXPECT_EQ(CellColor(static_cast<std::uint8_t>(v)), CellColor(1));
    const TColor pink = CellColor(1);
    EXPECT_GT(ColorRed(pink), ColorGreen(pink));
    EXPECT_GT(ColorBlue(pink), ColorGreen(pink));
    EXPECT_EQ(CellColor(8), MakeColor(164, 244, 164)); // pale green
    const TColor yellow = CellColor(40);
    EXPECT_EQ(ColorRed(yellow), ColorGreen(yellow));
    EXPECT_LT(ColorBlue(yellow), ColorRed(yellow));
    const TColor red = CellColor(255);
    EXPECT_GT(ColorRed(red), ColorGreen(red) + 60);
}
