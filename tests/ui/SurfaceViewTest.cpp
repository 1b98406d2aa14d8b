// The surface view: a widget that shows the painter's picture of the values.
#include "view/SurfaceView.h"
#include "paint/SurfaceGeometry.h"
#include "paint/SurfacePainter.h"

#include <QImage>
#include <gtest/gtest.h>

namespace pellavo {
namespace {

TEST(SurfaceViewTest, ViewHoldsTheDrawnPicture) {
    TSurfaceView view(QStringLiteral("IntraFGImage"), QPoint(2, 2), nullptr);
    EXPECT_EQ(view.objectName(), QStringLiteral("IntraFGImage"));
    EXPECT_EQ(view.geometry(), QRect(2, 2, 321, 321));
    TMatrix values;
    values.fill(8);
    values[CellIndex(3, 4)] = 90;
    view.DrawSurface(values, false);
    const QImage drawn = RenderSurface(values, false).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(view.Image().convertToFormat(QImage::Format_ARGB32), drawn);
    // What the widget paints is that picture: the top of the tall column, where it is opaque.
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPoint top(CellLeft(3, 4) + 20, CellBase(3, 4) - 90 + 10);
    EXPECT_EQ(qAlpha(drawn.pixel(top)), 255);
    EXPECT_EQ(shown.pixel(top), drawn.pixel(top));
}

} // namespace
} // namespace pellavo
