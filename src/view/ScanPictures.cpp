/*
 * Paints the two kinds of scan pictures. DrawScanBars turns a matrix into 64 bars in scan order,
 * each a black outline around a fill coloured by its value, written straight into the image's
 * pixel rows. ScanPathPicture paints an 8 x 8 grid with QPainter and traces the scan through the
 * cell centres, with an arrowhead on each step and a dot on each cell.
 */
#include "view/ScanPictures.h"

#include "core/ValueColour.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace pellavo {

namespace {

constexpr QRgb Black = 0xFF000000u;

QRgb BarColour(int value) {
    const TColor colour =
        HlsToColor(ValueHue(static_cast<std::uint8_t>(value)), BarLuminance, BarSaturation);
    return qRgb(ColorRed(colour), ColorGreen(colour), ColorBlue(colour));
}

// Inclusive pixel rectangle, clipped to the image.
void FillPixels(QImage& image, int left, int top, int right, int bottom, QRgb colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width() - 1);
    bottom = std::min(bottom, image.height() - 1);
    for (int y = top; y <= bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + left, line + right + 1, colour);
    }
}

// Bar `position` spans x from BarPitch * position to the next bar's left edge inclusive, so
// neighbours share an edge column. It stands on the bottom row, FullBarHeight - 1, and is `height`
// rows tall. Bars 1 or 2 rows high leave no room inside the outline and are all black.
void DrawBar(QImage& image, int position, int height, QRgb colour) {
    if (height <= 0) {
        return; // an empty rectangle draws nothing
    }
    const int left = BarPitch * position, right = left + BarPitch;
    const int top = FullBarHeight - height, bottom = FullBarHeight - 1;
    FillPixels(image, left, top, right, bottom, Black);
    FillPixels(image, left + 1, top + 1, right - 1, bottom - 1, colour);
}

} // namespace

void DrawScanBars(QImage& image, const TMatrix& values, const TScanTable& scan) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        // The conversion makes the pixel rows 32-bit QRgb for FillPixels, and the transparent fill
        // clears the previous bars.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    image.fill(Qt::transparent);
    // Values below 1 count as 1, both here and for each bar, so a 0 draws like a 1.
    const int smallest = std::max(1, int(*std::min_element(values.begin(), values.end())));
    for (int i = 0; i < 64; ++i) {
        // Bar i shows the value of the cell that comes i-th in the scan.
        const int value =
            std::max(1, int(values[CellIndex(ScanRow(scan[i]), ScanColumn(scan[i]))]));
        DrawBar(image, i, ScanBarHeight(smallest, value), BarColour(value));
    }
}

// ---- scan path ----

namespace {

constexpr int PathCell = 16;
// 8 cells of 16 pixels give 128, and one more pixel holds the closing grid line at x and y 128.
constexpr int PathSize = 8 * PathCell + 1;

// The centre of the pixel 8 + 16 k, so that dots and straight steps sit on whole pixels.
QPointF CellCentre(std::uint8_t cell) {
    // PathCell / 2 is integer 8, so the offset is 8.5: a cell in column 2 has x 8.5 + 32 = 40.5,
    // the centre of pixel 40.
    constexpr double offset = PathCell / 2 + 0.5;
    return {offset + PathCell * ScanColumn(cell), offset + PathCell * ScanRow(cell)};
}

void DrawGrid(QPainter& painter) {
    // Without antialiasing each 1-pixel line falls on exactly one pixel row or column, at
    // multiples of 16.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(204, 204, 204), 1));
    for (int k = 0; k <= 8; ++k) {
        painter.drawLine(k * PathCell, 0, k * PathCell, PathSize - 1);
        painter.drawLine(0, k * PathCell, PathSize - 1, k * PathCell);
    }
}

// A small filled arrowhead halfway along the step, pointing along it.
void DrawArrowhead(QPainter& painter, const QLineF& step) {
    // The tip sits 2.5 pixels past the midpoint, and the two back corners lie 5 pixels behind it
    // at 0.45 radians on either side of the step's direction.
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
    // The black brush fills the arrowheads and the dots.
    painter.setBrush(Qt::black);
    for (int i = 1; i < 64; ++i) {
        const QLineF step(CellCentre(scan[i - 1]), CellCentre(scan[i]));
        painter.drawLine(step);
        DrawArrowhead(painter, step);
    }
    // The dots come after the lines so that they sit on top of them.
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
