/*
 * Two widgets that paint cached images. TPictureImage shows a QImage that is set whole or edited
 * in place, while TSurfaceView leaves the picture to a TSurfaceImage and repaints only when its
 * Update reports a change. Each paintEvent copies only the exposed rectangle, taken from the same
 * place in the image.
 */
#include "view/SurfaceView.h"

#include "paint/SurfaceGeometry.h"

#include <QPaintEvent>
#include <QPainter>

namespace pellavo {

TPictureImage::TPictureImage(const QString& name, QRect geometry, QWidget* parent)
    : QWidget(parent), CurrentPicture(geometry.size(), QImage::Format_ARGB32_Premultiplied) {
    setObjectName(name);
    setGeometry(geometry);
    // The picture is the widget's size and shows nothing until it is set or drawn into.
    CurrentPicture.fill(Qt::transparent);
}

void TPictureImage::SetPicture(const QImage& picture) {
    CurrentPicture = picture;
    update();
}

void TPictureImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), CurrentPicture, event->rect());
}

TSurfaceView::TSurfaceView(const QString& name, QPoint position, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    setGeometry(QRect(position, QSize(SurfaceSize, SurfaceSize)));
}

void TSurfaceView::DrawSurface(const TMatrix& values, bool autoScale) {
    if (Surface.Update(values, autoScale)) {
        update();
    }
}

void TSurfaceView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), Surface.Image(), event->rect());
}

} // namespace pellavo
