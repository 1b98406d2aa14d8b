// The surface view's columns: geometry, heights, faces, painting order, and the incremental
// redraw that must equal a full one pixel for pixel.
#include "paint/SurfacePainter.h"
#include "core/model/ValueColour.h"
#include "paint/SurfaceGeometry.h"

#include <QImage>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace pellavo {
namespace {

TMatrix Filled(std::uint8_t value) {
    TMatrix m;
    m.fill(value);
    return m;
}

TMatrix With(TMatrix m, int row, int column, std::uint8_t value) {
    m[CellIndex(row, column)] = value;
    return m;
}

QRgb FaceRgb(int value, int luminance) {
    const TColor c = HlsToColor(ValueHue(static_cast<std::uint8_t>(value)),
                                static_cast<std::uint16_t>(luminance), 192);
    return qRgb(ColorRed(c), ColorGreen(c), ColorBlue(c));
}
QRgb TopRgb(int value) {
    return FaceRgb(value, 128);
}
QRgb LeftRgb(int value) {
    return FaceRgb(value, 160);
}
QRgb RightRgb(int value) {
    return FaceRgb(value, 96);
}
constexpr QRgb Black = 0xFF000000u;

// The highest painted pixel in pixel column x, or -1.
int TopmostPainted(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(x, y)) != 0) {
            return y;
        }
    }
    return -1;
}

// ---- heights ----

TEST(SurfaceGeometryTest, ScaleIsOneOrFitsTheLargestValueUnder150) {
    EXPECT_EQ(SurfaceScale(Filled(255), false), 1.0f);
    EXPECT_EQ(SurfaceScale(Filled(255), true), 0.5859375f);
    EXPECT_EQ(SurfaceScale(Filled(8), true), static_cast<float>(150.0 / 9.0));
    EXPECT_LT(static_cast<double>(SurfaceScale(Filled(8), true)), 150.0 / 9.0);
}

TEST(SurfaceGeometryTest, HeightsAreTruncatedProductsCutAtTheTopEdge) {
    const float by256 = 150.0f / 256.0f, by9 = 150.0f / 9.0f;
    const struct {
        int Value;
        float Scale;
        int Row, Column;
        int Height;
    } cases[] = {
        {255, by256, 0, 7, 149}, {8, by256, 3, 3, 4},    {3, by9, 3, 3, 49},
        {6, by9, 3, 3, 99},      {8, by9, 3, 3, 133},    {1, 1.0f, 7, 0, 1},
        {149, 1.0f, 0, 7, 149},  {150, 1.0f, 0, 7, 150}, {151, 1.0f, 0, 7, 150},
        {255, 1.0f, 4, 0, 255},  {255, 1.0f, 3, 0, 250}, {255, 1.0f, 7, 3, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "value " << c.Value << " at " << c.Row << "," << c.Column);
        EXPECT_EQ(ColumnHeight(c.Value, c.Scale, c.Row, c.Column), c.Height);
    }
    EXPECT_FALSE(HasTopFace(150, 0, 7));
    EXPECT_TRUE(HasTopFace(149, 0, 7));
}

// ---- pixels of a single column ----

// A column standing alone among columns of height 1 (or 0 with autoscale on small values):
// its top vertex, top face, and side faces sit where the geometry puts them.
TEST(SurfacePainterTest, ColumnTopSitsAtItsHeight) {
    const struct {
        TMatrix Values;
        bool AutoScale;
        int Row, Column, Height;
    } cases[] = {
        {With(Filled(1), 3, 4, 100), false, 3, 4, 100},
        {With(Filled(1), 0, 7, 149), false, 0, 7, 149},
        {With(Filled(1), 5, 1, 255), false, 5, 1, 255},
        // With autoscale the filler 1 is 0 px high under 255 and 16 px under 8; the tested
        // cells stand on row 0, where only shorter columns lie behind them.
        {With(With(Filled(1), 7, 0, 255), 0, 4, 8), true, 0, 4, 4},
        {With(Filled(1), 2, 5, 255), true, 2, 5, 149},
        {With(With(Filled(1), 6, 6, 8), 0, 2, 3), true, 0, 2, 49},
        {With(With(Filled(1), 6, 6, 8), 0, 3, 6), true, 0, 3, 99},
        {With(Filled(1), 0, 5, 8), true, 0, 5, 133},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.Row << "," << c.Column << " h " << c.Height
                                        << " auto " << c.AutoScale);
        const QImage image = RenderSurface(c.Values, c.AutoScale);
        const int value = c.Values[CellIndex(c.Row, c.Column)];
        const int x = CellLeft(c.Row, c.Column);
        const int y = CellBase(c.Row, c.Column) - c.Height;
        EXPECT_EQ(TopmostPainted(image, x + 20), y);
        EXPECT_EQ(image.pixel(x + 20, y), Black);
        EXPECT_EQ(image.pixel(x + 20, y + 10), TopRgb(value));
        if (c.Height >= 4) {
            EXPECT_EQ(image.pixel(x + 10, y + 15 + c.Height / 2), LeftRgb(value));
            EXPECT_EQ(image.pixel(x + 30, y + 15 + c.Height / 2), RightRgb(value));
        }
    }
}

TEST(SurfacePainterTest, AllOnesStandOnePixelAboveTheirCells) {
    const QImage image = RenderSurface(Filled(1), false);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const int x = CellLeft(row, column), y = CellBase(row, column) - 1;
            EXPECT_EQ(image.pixel(x + 20, y + 10), TopRgb(1)) << row << "," << column;
        }
    }
    // The far corner's top vertex is one pixel above the plane's top corner at y = 150.
    EXPECT_EQ(TopmostPainted(image, 160), 149);
}

TEST(SurfacePainterTest, CutColumnHasNoTopFaceAndItsSidesStartAtTenAndTwenty) {
    for (const int value : {150, 200, 255}) {
        SCOPED_TRACE(value);
        const QImage image = RenderSurface(With(Filled(1), 0, 7, value), false);
        const int x = CellLeft(0, 7); // 140; the cell's base is 150
        EXPECT_EQ(TopmostPainted(image, x + 20), 20);
        EXPECT_EQ(TopmostPainted(image, x), 10);
        EXPECT_EQ(TopmostPainted(image, x + 40), 10);
        EXPECT_EQ(image.pixel(x + 10, 30), LeftRgb(value));
        EXPECT_EQ(image.pixel(x + 30, 30), RightRgb(value));
        EXPECT_EQ(qAlpha(image.pixel(x + 20, 10)), 0); // where a top face would be
    }
}

TEST(SurfacePainterTest, Value255IsCutExactlyWhereTheBaseIsLower) {
    const QImage image = RenderSurface(Filled(255), false);
    // (7, 0) is drawn last and stands whole: its top face is visible.
    EXPECT_EQ(image.pixel(CellLeft(7, 0) + 20, CellBase(7, 0) - 255 + 10), TopRgb(255));
    // (3, 0) has B = 250 and is cut; (4, 0) with B = 260 keeps its top face.
    EXPECT_EQ(TopmostPainted(image, CellLeft(0, 0)), 10);
    EXPECT_EQ(image.pixel(CellLeft(4, 0) + 20, CellBase(4, 0) - 255 + 10), TopRgb(255));
}

TEST(SurfacePainterTest, NearerColumnCoversTheOneBehind) {
    // (2, 4) is drawn before (3, 4); the nearer left face overlaps the farther right face.
    const TMatrix values = With(With(Filled(1), 2, 4, 200), 3, 4, 100);
    const QImage image = RenderSurface(values, false);
    EXPECT_EQ(image.pixel(150, 170), LeftRgb(100));
    EXPECT_EQ(image.pixel(150, 60), RightRgb(200));
    // Same picture with the heights swapped: the near tall column hides the far one there.
    const QImage swapped = RenderSurface(With(With(Filled(1), 2, 4, 100), 3, 4, 200), false);
    EXPECT_EQ(swapped.pixel(150, 100), LeftRgb(200));
    EXPECT_EQ(swapped.pixel(150, 170), LeftRgb(200));
}

TEST(SurfacePainterTest, BackgroundStaysTransparentOutsideTheColumns) {
    const QImage image = RenderSurface(Filled(1), false);
    for (const QPoint p : {QPoint(0, 0), QPoint(320, 320), QPoint(5, 300), QPoint(315, 20)}) {
        EXPECT_EQ(qAlpha(image.pixel(p)), 0) << p.x() << "," << p.y();
    }
}

// ---- incremental redraw ----

struct TChange {
    int Row, Column, Value;
};

void ExpectEqualImages(const QImage& actual, const QImage& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            differing += actual.pixel(x, y) != expected.pixel(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(SurfaceImageTest, IncrementalUpdatesEqualAFullRedraw) {
    const std::vector<TChange> changes = {
        {3, 4, 100}, {3, 4, 20}, {2, 4, 180}, {0, 7, 150}, {0, 7, 149}, {0, 7, 1},
        {7, 0, 255}, {7, 0, 2},  {4, 3, 255}, {5, 2, 60},  {5, 2, 61},  {0, 0, 200},
        {7, 7, 255}, {6, 1, 9},  {1, 6, 254}, {3, 3, 17},  {3, 3, 255}, {3, 3, 1},
    };
    for (const bool autoScale : {false, true}) {
        SCOPED_TRACE(autoScale ? "autoscale" : "1 px per unit");
        TMatrix values = Filled(16);
        TSurfaceImage surface;
        surface.Update(values, autoScale);
        for (const auto& change : changes) {
            SCOPED_TRACE(testing::Message()
                         << change.Row << "," << change.Column << " := " << change.Value);
            values[CellIndex(change.Row, change.Column)] = std::uint8_t(change.Value);
            EXPECT_TRUE(surface.Update(values, autoScale));
            ExpectEqualImages(surface.Image(), RenderSurface(values, autoScale));
        }
    }
}

// Steps between values of one hue repaint only the strip around the column's top.
TEST(SurfaceImageTest, StepsWithinOneHueEqualAFullRedraw) {
    std::vector<TChange> changes;
    const TChange cells[] = {{0, 7, 0}, {3, 4, 0}, {7, 0, 0}, {2, 6, 0}, {5, 1, 0}, {0, 0, 0}};
    for (const auto& cell : cells) {
        for (const int start : {20, 60, 140, 150, 200, 248}) {
            int v = start;
            while (v < 254 && ValueHue(std::uint8_t(v)) != ValueHue(std::uint8_t(v + 1))) {
                ++v;
            }
            ASSERT_LT(v, 254) << "no two neighbouring values share a hue above " << start;
            changes.push_back({cell.Row, cell.Column, v});
            changes.push_back({cell.Row, cell.Column, v + 1});
            changes.push_back({cell.Row, cell.Column, v});
        }
    }
    for (const bool autoScale : {false, true}) {
        TMatrix values = Filled(30);
        values[CellIndex(7, 7)] = 255; // keeps the autoscale factor fixed
        TSurfaceImage surface;
        surface.Update(values, autoScale);
        for (const auto& change : changes) {
            values[CellIndex(change.Row, change.Column)] = std::uint8_t(change.Value);
            surface.Update(values, autoScale);
            ExpectEqualImages(surface.Image(), RenderSurface(values, autoScale));
            if (HasFailure()) {
                FAIL() << change.Row << "," << change.Column << " := " << change.Value
                       << (autoScale ? " autoscale" : "");
            }
        }
    }
}

TEST(SurfaceImageTest, RandomEditsAndAutoScaleTogglesEqualAFullRedraw) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> cell(0, 63), value(1, 255), step(-3, 3);
    TMatrix values = Filled(40);
    bool autoScale = false;
    TSurfaceImage surface;
    surface.Update(values, autoScale);
    for (int i = 0; i < 300; ++i) {
        const int index = cell(random);
        // Mostly small steps, like the spin buttons and the wheel; now and then a jump.
        const int next = i % 7 == 0 ? value(random) : values[index] + step(random);
        values[index] = std::uint8_t(std::clamp(next, 1, 255));
        if (i % 25 == 24) {
            autoScale = !autoScale;
        }
        surface.Update(values, autoScale);
        ExpectEqualImages(surface.Image(), RenderSurface(values, autoScale));
        if (HasFailure()) {
            FAIL() << "after edit " << i;
        }
    }
}

TEST(SurfaceImageTest, UnchangedValuesRedrawNothing) {
    TSurfaceImage surface;
    EXPECT_TRUE(surface.Update(Filled(8), false));
    EXPECT_FALSE(surface.Update(Filled(8), false));
    EXPECT_TRUE(surface.Update(Filled(8), true));
    EXPECT_FALSE(surface.Update(Filled(8), true));
}

TEST(BasePlaneTest, PlaneIsWhiteWithBlackLinesOnATransparentGround) {
    const QImage& plane = BasePlanePicture();
    ASSERT_EQ(plane.size(), QSize(321, 321));
    // Cell centres are white, the ground around the plane is transparent.
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            EXPECT_EQ(plane.pixel(CellLeft(row, column) + 20, CellBase(row, column) + 10),
                      qRgb(255, 255, 255));
        }
    }
    EXPECT_EQ(qAlpha(plane.pixel(0, 320)), 0);
    EXPECT_EQ(qAlpha(plane.pixel(320, 0)), 0);
    // A line between cells is dark; the lines are smoothed, so allow grey.
    EXPECT_LT(qGray(plane.pixel(100, 220)), 128); // between cells (1, 3) and (2, 3)
    EXPECT_LT(qGray(plane.pixel(160, 230)), 128); // the crossing in the middle
    // The labels are drawn: some dark pixels near the first column digit and the "y".
    auto darkIn = [&](QRect r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                dark += qAlpha(plane.pixel(x, y)) > 128 && qGray(plane.pixel(x, y)) < 100;
            }
        }
        return dark;
    };
    EXPECT_GT(darkIn(QRect(4, 210, 10, 12)), 3);
    EXPECT_GT(darkIn(QRect(31, 290, 16, 22)), 3);
}

} // namespace
} // namespace pellavo
