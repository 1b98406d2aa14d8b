/*
 * Draws two pictures of a scan order over an 8×8 matrix. DrawScanBars writes one bar per scan
 * position straight into a 32-bit image's rows, coloured by value and sized by ScanBarHeight
 * against the matrix's smallest entry. ScanPathPicture paints a 16-pixel grid and the path through
 * the cells in scan order with a QPainter. The two share no state except the colour table, which
 * is built on first use.
 */
#include "paint/ScanPictures.h"

#include "core/model/ValueColour.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>

namespace pellavo {

namespace {

constexpr QRgb Black = 0xFF000000u;

// The pure hue of every value, worked out once.
QRgb BarColour(int value) {
    // Built on the first call only. Callers must pass 0..255, since the table has no other
    // entries.
    static const auto table = [] {
        std::array<QRgb, 256> colours{};
        for (int v = 0; v < 256; ++v) {
            const TColor colour =
                HlsToColor(ValueHue(static_cast<std::uint8_t>(v)), BarLuminance, BarSaturation);
            colours[v] = qRgb(ColorRed(colour), ColorGreen(colour), ColorBlue(colour));
        }
        return colours;
    }();
    return table[value];
}

// Bar i covers columns 4i..4i+4 and rows 128-height..127: black outline, colour inside.
// Pixels are written straight into the image's rows; a bar of height 0 writes nothing.
void DrawBar(uchar* bits, qsizetype stride, int width, int position, int height, QRgb colour) {
    const int left = BarPitch * position;
    // Neighbouring bars share their outline column, so bar i's right edge is bar i+1's left edge.
    // The clamp keeps the last bar inside the image.
    const int right = std::min(left + BarPitch, width - 1);
    // Bars hang from row FullBarHeight-1 upward. With height 0, top is past bottom, so the loop
    // does not run.
    const int top = FullBarHeight - height, bottom = FullBarHeight - 1;
    for (int y = top; y <= bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        const bool edgeRow = y == top || y == bottom;
        for (int x = left; x <= right; ++x) {
            const bool edge = edgeRow || x == left || x == left + BarPitch;
            line[x] = edge ? Black : colour;
        }
    }
}

} // namespace

void DrawScanBars(QImage& image, const TMatrix& values, const TScanTable& scan) {
    // DrawBar stores whole QRgb words into each row, which only matches this 32-bit format.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    image.fill(Qt::transparent);
    // Every bar's bottom row is FullBarHeight-1, so a shorter image would be written past its end.
    if (image.height() < FullBarHeight) {
        return;
    }
    // One detach for the whole drawing, not one per row.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    // Entries of 0 count as 1, both for the smallest entry and for each bar below. This keeps
    // every value a valid colour index of at least 1.
    const int smallest = std::max(1, int(*std::min_element(values.begin(), values.end())));
    // Stops at the first bar whose left edge falls outside the image.
    for (int i = 0; i < 64 && BarPitch * i < width; ++i) {
        const int value =
            std::max(1, int(values[CellIndex(ScanRow(scan[i]), ScanColumn(scan[i]))]));
        DrawBar(bits, stride, width, i, ScanBarHeight(smallest, value), BarColour(value));
    }
}

// ---- scan path ----

namespace {

constexpr int PathCell = 16;
// The extra pixel holds the last grid line. For example, 8·16 + 1 = 129, so the line at 128 fits.
constexpr int PathSize = 8 * PathCell + 1;

// The centre of the pixel 8 + 16 k, so that dots and straight steps sit on whole pixels.
QPointF CellCentre(std::uint8_t cell) {
    // PathCell / 2 is integer division, giving 8.5. Column 2 then sits at 8.5 + 32 = 40.5.
    constexpr double offset = PathCell / 2 + 0.5;
    return {offset + PathCell * ScanColumn(cell), offset + PathCell * ScanRow(cell)};
}

void DrawGrid(QPainter& painter) {
    // Without antialiasing, the 1-pixel grid lines stay sharp on whole pixel columns.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(204, 204, 204), 1));
    for (int k = 0; k <= 8; ++k) {
        painter.drawLine(k * PathCell, 0, k * PathCell, PathSize - 1);
        painter.drawLine(0, k * PathCell, PathSize - 1, k * PathCell);
    }
}

// A small filled arrowhead halfway along the step, pointing along it.
void DrawArrowhead(QPainter& painter, const QLineF& step) {
    // The tip sits 2.5 pixels beyond the midpoint. The two back corners lie 5 pixels behind it, at
    // ±0.45 radians off the step's direction.
    const QPointF tip = step.pointAt(0.5) + (step.p2() - step.p1()) / step.length() * 2.5;
    const double angle = std::atan2(step.dy(), step.dx());
    const double spread = 0.45, length = 5.0;
    const QPointF back1 =
        tip - QPointF(std::cos(angle - spread), std::sin(angle - spread)) * length;
    const QPointF back2 =
        tip - QPointF(std::cos(angle + spread), std::sin(angle + spread)) * length;
    const QPointF head[] = {tip, back1, back2};
    painter.drawPolygon(head, 3);
}

void DrawPath(QPainter& painter, const TScanTable& scan) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::black);
    for (int i = 1; i < 64; ++i) {
        const QLineF step(CellCentre(scan[i - 1]), CellCentre(scan[i]));
        painter.drawLine(step);
        DrawArrowhead(painter, step);
    }
    // Dots are drawn after all steps, so they stay on top of the lines.
    for (const auto cell : scan) {
        painter.drawEllipse(CellCentre(cell), 1.5, 1.5);
    }
}

} // namespace

QImage ScanPathPicture(const TScanTable& scan) {
    QImage image(PathSize, PathSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawGrid(painter);
    DrawPath(painter, scan);
    return image;
}

} // namespace pellavo
