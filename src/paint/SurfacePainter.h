#pragma once
// The surface view of one matrix: a coloured column on each cell of an isometric base plane.
// One painter function draws the columns onto any QPainter; TSurfaceImage keeps them in a
// cached image and redraws only what a change of values touches.

#include "core/model/Matrix.h"

#include <QImage>
#include <QRect>
#include <QRegion>

class QPainter;

namespace pellavo {

// Draws the 64 columns (values 1..255) far to near, each face filled and outlined in black.
// Only columns that reach into `area` are drawn; the caller clips to it.
void PaintSurface(QPainter& painter, const TMatrix& values, bool autoScale,
                  const QRect& area = QRect(0, 0, 321, 321));

// A fresh transparent 321 x 321 image with the columns drawn.
[[nodiscard]] QImage RenderSurface(const TMatrix& values, bool autoScale);

// The base plane with its cell rhombi and axis labels on a transparent ground; drawn once.
[[nodiscard]] const QImage& BasePlanePicture();

// The columns of one matrix kept in an image. A change that keeps the scale repaints only the
// boxes of the changed columns (old and new height); the result equals a full redraw.
class TSurfaceImage {
public:
    TSurfaceImage();

    // Brings the image in line with the values; false when nothing had to change.
    bool Update(const TMatrix& values, bool autoScale);
    // Draws everything anew.
    void Redraw(const TMatrix& values, bool autoScale);

    [[nodiscard]] const QImage& Image() const { return CachedImage; }

private:
    [[nodiscard]] QRegion ChangedArea(const TMatrix& values, float scale) const;
    [[nodiscard]] static QRect ColumnChange(int oldValue, int newValue, float scale, int row,
                                            int column);
    void Repaint(const QRegion& area);

    QImage CachedImage;
    TMatrix Values{};
    bool AutoScale = false;
    float Scale = 0.0f;
    bool Valid = false;
};

} // namespace pellavo
