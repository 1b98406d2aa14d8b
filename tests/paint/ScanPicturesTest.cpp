// The scan order window's pictures: bar heights, bar edges and order, and the path pictures.
#include "paint/ScanPictures.h"
#include "core/model/ValueColour.h"

#include <QImage>
#include <gtest/gtest.h>

namespace pellavo {
namespace {

constexpr QRgb Black = 0xFF000000u;

TMatrix Filled(std::uint8_t value) {
    TMatrix m;
    m.fill(value);
    return m;
}

QRgb BarRgb(int value) {
    const TColor c = HlsToColor(ValueHue(static_cast<std::uint8_t>(value)), 128, 240);
    return qRgb(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

QImage Bars(const TMatrix& values, const TScanTable& scan, int width = 257) {
    QImage image(width, BarImageHeight, QImage::Format_ARGB32_Premultiplied);
    DrawScanBars(image, values, scan);
    return image;
}

bool Transparent(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) == 0;
}

// Height of bar i as drawn: the painted run above row 127 in the bar's middle column.
int DrawnHeight(const QImage& image, int i) {
    int height = 0;
    while (height < BarImageHeight && !Transparent(image, 4 * i + 2, 127 - height)) {
        ++height;
    }
    return height;
}

TEST(ScanBarsTest, HeightIsSmallestTimes128DividedByValue) {
    const struct {
        int Smallest, Value, Height;
    } cases[] = {
        {8, 8, 128}, {8, 16, 64}, {8, 83, 12},     {8, 255, 4}, {1, 1, 128}, {1, 128, 1},
        {1, 129, 0}, {1, 255, 0}, {255, 255, 128}, {3, 7, 54},  {2, 255, 1}, {16, 17, 120},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanBarHeight(c.Smallest, c.Value), c.Height)
            << "m " << c.Smallest << ", v " << c.Value;
    }
}

TEST(ScanBarsTest, DrawnBarsHaveTheirHeights) {
    // The MPEG-2 default intra matrix: smallest 8; 16 gives 64, 83 gives 12.
    TMatrix values;
    std::copy(MpegTemplate.begin(), MpegTemplate.begin() + 64, values.begin());
    const QImage image = Bars(values, ZigZagScan);
    for (int i = 0; i < 64; ++i) {
        const int value = values[CellIndex(ScanRow(ZigZagScan[i]), ScanColumn(ZigZagScan[i]))];
        EXPECT_EQ(DrawnHeight(image, i), ScanBarHeight(8, value)) << "bar " << i;
    }
    EXPECT_EQ(DrawnHeight(image, 0), 128);
    EXPECT_EQ(DrawnHeight(image, 1), 64);  // (0, 1) = 16
    EXPECT_EQ(DrawnHeight(image, 63), 12); // (7, 7) = 83
}

TEST(ScanBarsTest, BarCoversColumns4iTo4iPlus4AndRowsDownTo127WithABlackOutline) {
    TMatrix values = Filled(64);
    values[CellIndex(0, 0)] = 16;  // bar 0: 128
    values[CellIndex(0, 1)] = 128; // bar 1 in zigzag order: 16
    const QImage image = Bars(values, ZigZagScan);
    const int i = 1, left = 4 * i, right = 4 * i + 4, top = 128 - 16;
    for (int y = top; y <= 127; ++y) {
        EXPECT_EQ(image.pixel(left, y), Black) << y;
        EXPECT_EQ(image.pixel(right, y), Black) << y;
    }
    for (int x = left; x <= right; ++x) {
        EXPECT_EQ(image.pixel(x, top), Black) << x;
        EXPECT_EQ(image.pixel(x, 127), Black) << x;
    }
    EXPECT_EQ(image.pixel(left + 2, top + 5), BarRgb(128));
    EXPECT_EQ(image.pixel(left + 1, 126), BarRgb(128));
    EXPECT_EQ(image.pixel(right - 1, top + 1), BarRgb(128));
    // Nothing above the bar, and the taller neighbour's outline runs on in the shared column.
    EXPECT_TRUE(Transparent(image, left + 2, top - 1));
    EXPECT_EQ(image.pixel(left, top - 1), Black);
    EXPECT_EQ(image.pixel(left, 0), Black);
    EXPECT_TRUE(Transparent(image, left + 1, top - 1));
}

TEST(ScanBarsTest, EqualValuesFillColumns0To256AndNothingBeyond) {
    const QImage image = Bars(Filled(37), AlternateScan, 265); // as wide as an inter image
    for (int x = 0; x <= 256; ++x) {
        EXPECT_FALSE(Transparent(image, x, 0)) << x;
        EXPECT_FALSE(Transparent(image, x, 127)) << x;
    }
    for (int x = 257; x < 265; ++x) {
        for (int y = 0; y < BarImageHeight; ++y) {
            ASSERT_TRUE(Transparent(image, x, y)) << x << "," << y;
        }
    }
    for (int x = 0; x < 265; ++x) {
        EXPECT_TRUE(Transparent(image, x, 128)) << x; // the bars stand on row 127
    }
    EXPECT_EQ(image.pixel(130, 60), BarRgb(37));
    EXPECT_EQ(image.pixel(128, 60), Black);
}

TEST(ScanBarsTest, BarOfHeightZeroDrawsNothing) {
    TMatrix values = Filled(200);
    values[CellIndex(5, 5)] = 1; // smallest 1: every 200 is above 128 x 1
    const QImage image = Bars(values, ZigZagScan);
    int painted = 0;
    for (int y = 0; y < BarImageHeight; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            painted += !Transparent(image, x, y);
        }
    }
    // Only the full bar of the 1 remains: 5 x 128 pixels.
    EXPECT_EQ(painted, 5 * 128);
}

TEST(ScanBarsTest, FirstBarsFollowTheScanOrder) {
    // Distinct heights at (0, 1) and (1, 0): the second bar tells which order drew it.
    TMatrix values = Filled(128);
    values[CellIndex(0, 0)] = 4;  // 128
    values[CellIndex(0, 1)] = 8;  // 64
    values[CellIndex(1, 0)] = 16; // 32
    values[CellIndex(2, 0)] = 32; // 16
    const QImage zigzag = Bars(values, ZigZagScan);
    const QImage alternate = Bars(values, AlternateScan);
    const int zigzagHeights[] = {128, 64, 32, 16};
    const int alternateHeights[] = {128, 32, 16, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(DrawnHeight(zigzag, i), zigzagHeights[i]) << i;
        EXPECT_EQ(DrawnHeight(alternate, i), alternateHeights[i]) << i;
    }
    EXPECT_EQ(zigzag.pixel(6, 127 - 10), BarRgb(8));
    EXPECT_EQ(alternate.pixel(6, 127 - 10), BarRgb(16));
}

TEST(ScanBarsTest, RedrawReplacesTheFormerBars) {
    QImage image(257, BarImageHeight, QImage::Format_ARGB32_Premultiplied);
    DrawScanBars(image, Filled(9), ZigZagScan);
    TMatrix values = Filled(90);
    values[0] = 9;
    DrawScanBars(image, values, ZigZagScan);
    EXPECT_EQ(DrawnHeight(image, 0), 128);
    EXPECT_EQ(DrawnHeight(image, 1), 12);
    EXPECT_TRUE(Transparent(image, 6, 0));
}

TEST(ScanPathTest, GridPathAndFirstStepDirection) {
    const QImage zigzag = ScanPathPicture(ZigZagScan);
    const QImage alternate = ScanPathPicture(AlternateScan);
    for (const QImage* picture : {&zigzag, &alternate}) {
        ASSERT_EQ(picture->size(), QSize(129, 129));
        // Pale grey lines every 16 pixels, white cells, dots on the cell centres.
        EXPECT_EQ(picture->pixel(0, 3), qRgb(204, 204, 204));
        EXPECT_EQ(picture->pixel(128, 125), qRgb(204, 204, 204));
        EXPECT_EQ(picture->pixel(3, 64), qRgb(204, 204, 204));
        EXPECT_LT(qGray(picture->pixel(8, 8)), 64);
        EXPECT_LT(qGray(picture->pixel(120, 120)), 64);
    }
    // Zigzag goes right first, alternate down: the step crosses the grid line there.
    EXPECT_LT(qGray(zigzag.pixel(16, 8)), 64);
    EXPECT_EQ(zigzag.pixel(8, 16), qRgb(204, 204, 204));
    EXPECT_LT(qGray(alternate.pixel(8, 16)), 64);
    EXPECT_EQ(alternate.pixel(16, 8), qRgb(204, 204, 204));
    EXPECT_EQ(zigzag.pixel(12, 3), qRgb(255, 255, 255));
}

} // namespace
} // namespace pellavo
