/*
 * Draws the surface view of a matrix: on each of the 64 cells an isometric column of three
 * outlined faces, and a base plane with its grid and labels drawn once into a static picture.
 * PaintSurface walks the cells far to near and draws only the columns whose pixel box reaches the
 * given area; RenderSurface and TSurfaceImage both go through it. TSurfaceImage keeps the last
 * values, flag and scale beside its image. On Update it either redraws everything, when the scale
 * moved, or clears and repaints just the boxes of the changed columns, one clipped rectangle at a
 * time, so the pixels come out as in a full redraw.
 */
#include "paint/SurfacePainter.h"

#include "core/model/ValueColour.h"
#include "paint/SurfaceGeometry.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <algorithm>
#include <array>

namespace pellavo {

namespace {

// One saturation and three luminances give the three visible faces of a column shades of the same
// hue, so the faces differ only in shade.
constexpr std::uint16_t FaceSaturation = 192;
constexpr std::uint16_t RightLuminance = 96, LeftLuminance = 160, TopLuminance = 128;

struct TFaceColours {
    QColor Right, Left, Top;
};

QColor ToQColor(TColor colour) {
    return QColor(ColorRed(colour), ColorGreen(colour), ColorBlue(colour));
}

// The three face colours of every value, worked out once: a redraw needs up to 192 of them.
const TFaceColours& FaceColours(std::uint8_t value) {
    // Built on the first call by a function-local static and kept for the program's life; later
    // calls only index it, and the uint8_t index keeps every lookup inside the 256 entries.
    static const auto table = [] {
        std::array<TFaceColours, 256> colours;
        for (int v = 0; v < 256; ++v) {
            const auto hue = ValueHue(static_cast<std::uint8_t>(v));
            colours[v] = {ToQColor(HlsToColor(hue, RightLuminance, FaceSaturation)),
                          ToQColor(HlsToColor(hue, LeftLuminance, FaceSaturation)),
                          ToQColor(HlsToColor(hue, TopLuminance, FaceSaturation))};
        }
        return colours;
    }();
    return table[value];
}

// The brush fills the face; the pen the caller set (black, one pixel) outlines it.
void DrawFace(QPainter& painter, const QColor& colour, const std::array<QPoint, 4>& corners) {
    painter.setBrush(colour);
    painter.drawPolygon(corners.data(), 4, Qt::OddEvenFill);
}

// Inclusive overlap test: QRect's right() and bottom() are its last pixels, like the box's bounds.
bool Reaches(const TPixelBox& box, const QRect& area) {
    return box.Left <= area.right() && box.Right >= area.left() && box.Top <= area.bottom() &&
           box.Bottom >= area.top();
}

void DrawColumn(QPainter& painter, int value, float scale, int row, int column) {
    const int x = CellLeft(row, column);
    // y is the column's upper corner. Example: row 0, column 7 has left 140 and base 150; value
    // 100 at scale 1 gives h 100 and y 50, so the top rhombus spans y 50..70 and the side faces
    // run down to 170.
    const int h = ColumnHeight(value, scale, row, column);
    const int y = CellBase(row, column) - h;
    const auto& colours = FaceColours(static_cast<std::uint8_t>(value));
    DrawFace(painter, colours.Right,
             {QPoint(x + 20, y + 20), QPoint(x + 40, y + 10), QPoint(x + 40, y + 10 + h),
              QPoint(x + 20, y + 20 + h)});
    DrawFace(painter, colours.Left,
             {QPoint(x, y + 10), QPoint(x + 20, y + 20), QPoint(x + 20, y + 20 + h),
              QPoint(x, y + 10 + h)});
    // On that cell a value of 200 at scale 1 is cut to h 150 and y 0; the top would lie on the
    // picture's edge, so only the sides are drawn.
    if (HasTopFace(h, row, column)) {
        DrawFace(
            painter, colours.Top,
            {QPoint(x, y + 10), QPoint(x + 20, y), QPoint(x + 40, y + 10), QPoint(x + 20, y + 20)});
    }
}

} // namespace

void PaintSurface(QPainter& painter, const TMatrix& values, bool autoScale, const QRect& area) {
    const float scale = SurfaceScale(values, autoScale);
    // Aliased, so every pixel is either a face's or not and a partial redraw matches.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    // Far cells first, so nearer columns cover the ones behind them.
    for (int column = 7; column >= 0; --column) {
        // CellBase grows with row and shrinks with column, so each cell is drawn after the cells
        // behind it: those of a larger column or, in the same column, a smaller row.
        for (int row = 0; row < 8; ++row) {
            const int value = values[CellIndex(row, column)];
            // The box is taken at the same height DrawColumn uses, so a column is skipped only
            // when none of its pixels, outline included, falls in area.
            const int h = ColumnHeight(value, scale, row, column);
            if (Reaches(ColumnBox(h, row, column), area)) {
                DrawColumn(painter, value, scale, row, column);
            }
        }
    }
}

// The transparent ground lets RenderSurfacePair lay the columns over the base plane.
QImage RenderSurface(const TMatrix& values, bool autoScale) {
    QImage image(SurfaceSize, SurfaceSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintSurface(painter, values, autoScale);
    return image;
}

// ---- base plane ----

namespace {

// A point of the base plane at fractional cell coordinates: (0, 0) is its left corner.
QPointF PlanePoint(double row, double column) {
    // PlanePoint(row, column) is the left corner of cell (row, column), at CellLeft across and
    // CellBase plus 10 down. The plane's corners come out at (0, 230), (160, 150), (320, 230) and
    // (160, 310), inside the 321-pixel picture.
    return {20.0 * (row + column), 230.0 + 10.0 * (row - column)};
}

void DrawPlane(QPainter& painter) {
    const QPointF corners[] = {PlanePoint(0, 0), PlanePoint(0, 8), PlanePoint(8, 8),
                               PlanePoint(8, 0)};
    // The fill goes in first without a pen; the nine lines each way then outline the 8 x 8 rhombi
    // on top of it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(corners, 4);
    painter.setPen(QPen(Qt::black, 1));
    for (int k = 0; k <= 8; ++k) {
        painter.drawLine(PlanePoint(k, 0), PlanePoint(k, 8));
        painter.drawLine(PlanePoint(0, k), PlanePoint(8, k));
    }
}

// The text box is twice the pixel height each way, enough for the short labels drawn here.
void DrawLabel(QPainter& painter, const QString& text, int pixelHeight, QPoint topLeft) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    font.setPixelSize(pixelHeight);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(topLeft, QSize(2 * pixelHeight, 2 * pixelHeight)),
                     Qt::AlignLeft | Qt::AlignTop, text);
}

// The first row of numbers stands just above the upper-left edge, one per column; the second
// stands just below the lower-left edge, one per row.
void DrawAxisLabels(QPainter& painter) {
    for (int k = 0; k < 8; ++k) {
        DrawLabel(painter, QString::number(k), 10, QPoint(4 + 20 * k, 210 - 10 * k));
        DrawLabel(painter, QString::number(k), 10, QPoint(4 + 20 * k, 240 + 10 * k));
    }
    DrawLabel(painter, QStringLiteral("x"), 15, QPoint(33, 151));
    DrawLabel(painter, QStringLiteral("y"), 20, QPoint(31, 290));
}

QImage DrawBasePlane() {
    // Transparent ground: the panel's own colour shows around the plane.
    QImage image(SurfaceSize, SurfaceSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Unlike the columns, the plane may be antialiased: it is drawn once and never repainted in
    // parts.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    DrawPlane(painter);
    DrawAxisLabels(painter);
    return image;
}

} // namespace

// Drawn on the first call; every later call gives the same image.
const QImage& BasePlanePicture() {
    static const QImage picture = DrawBasePlane();
    return picture;
}

// ---- cached image ----

TSurfaceImage::TSurfaceImage()
    : CachedImage(SurfaceSize, SurfaceSize, QImage::Format_ARGB32_Premultiplied) {
    // Valid stays false, so the first Update draws everything.
    CachedImage.fill(Qt::transparent);
}

void TSurfaceImage::Redraw(const TMatrix& values, bool autoScale) {
    Values = values;
    AutoScale = autoScale;
    // The scale is kept so that Update can tell whether a partial repaint is enough.
    Scale = SurfaceScale(values, autoScale);
    Valid = true;
    Repaint(QRegion(0, 0, SurfaceSize, SurfaceSize));
}

bool TSurfaceImage::Update(const TMatrix& values, bool autoScale) {
    // Same values under the same flag: the image already matches.
    if (Valid && values == Values && autoScale == AutoScale) {
        return false;
    }
    const float scale = SurfaceScale(values, autoScale);
    // Scales are compared exactly. With autoscale, a new largest value that alters 150 / (largest
    // + 1) forces a full redraw; without it the scale stays 1 and only changed columns are
    // repainted.
    if (!Valid || scale != Scale) {
        // Every column's height may have moved.
        Redraw(values, autoScale);
        return true;
    }
    // Worked out against the old Values before they are replaced, because Repaint draws from the
    // new ones. Scale is left as it is, since it is equal.
    const QRegion area = ChangedArea(values, scale);
    Values = values;
    AutoScale = autoScale;
    Repaint(area);
    return true;
}

QRegion TSurfaceImage::ChangedArea(const TMatrix& values, float scale) const {
    QRegion area;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const auto index = CellIndex(row, column);
            // Each changed cell adds the box its old and new column may touch. The union is cut to
            // the picture because boxes of edge cells reach one spare pixel outside it.
            if (values[index] != Values[index]) {
                area += ColumnChange(Values[index], values[index], scale, row, column);
            }
        }
    }
    return area.intersected(QRect(0, 0, SurfaceSize, SurfaceSize));
}

// The pixels that may differ when the column of (row, column) goes from one value to another.
// Neighbouring values often share their hue; then the two columns differ only around their
// tops, and below the lower top face both have the same side faces.
QRect TSurfaceImage::ColumnChange(int oldValue, int newValue, float scale, int row, int column) {
    // Left and Right depend only on the cell, so both boxes share them; Top takes the higher of
    // the two tops.
    const auto oldBox = ColumnBox(ColumnHeight(oldValue, scale, row, column), row, column);
    const auto newBox = ColumnBox(ColumnHeight(newValue, scale, row, column), row, column);
    const int top = std::min(oldBox.Top, newBox.Top);
    const bool sameColours = ValueHue(static_cast<std::uint8_t>(oldValue)) ==
                             ValueHue(static_cast<std::uint8_t>(newValue));
    // With one hue, only the lower column's top face and its outline can differ, and they end a
    // few pixels under its box top. Example: on row 0, column 7 (base 150), going from height 100
    // to 90 gives tops 49 and 59, so the rect ends at 82 instead of 171. With different hues the
    // sides change colour, so the rect runs down to base + 21, where both boxes end.
    const int bottom = sameColours ? std::min(oldBox.Bottom, std::max(oldBox.Top, newBox.Top) + 23)
                                   : oldBox.Bottom;
    return QRect(QPoint(oldBox.Left, top), QPoint(oldBox.Right, bottom));
}

// Clears the region first in Source mode, which writes transparent pixels instead of blending
// them; under SourceOver a transparent fill changes nothing. It then draws each rectangle of the
// region with every column that reaches it, far to near, so overlaps resolve as in a full redraw.
void TSurfaceImage::Repaint(const QRegion& area) {
    QPainter painter(&CachedImage);
    painter.setClipRegion(area);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area.boundingRect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QRect& rect : area) {
        // setClipRect replaces the region clip, so each pass stays inside its own rectangle.
        painter.setClipRect(rect);
        PaintSurface(painter, Values, AutoScale, rect);
    }
}

} // namespace pellavo
