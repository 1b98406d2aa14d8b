/*
 * Two views of one picture: the overview draws it whole, shrunk to fit and centred, and outlines a
 * region given in picture pixels. The lens draws a region at a whole-number zoom with the 8 x 8
 * block grid. The overview reports the mouse as a picture pixel through Hovered, and the lens's
 * Region is in those same pixel coordinates. ZoomRegion picks that region from the lens's size,
 * centre and zoom.
 */
#include "preview/PreviewViews.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace pellavo {

// Rounds up so a partly covered last pixel still fills the view, then clamps so the region stays
// inside the image; e.g. image 720x576, view 300x200, zoom 4, centre (10,10) gives width 75,
// height 50, left 0, top 0.
QRect ZoomRegion(QSize imageSize, QSize viewSize, QPoint centre, int zoom) {
    const int width = std::min(imageSize.width(), (viewSize.width() + zoom - 1) / zoom);
    const int height = std::min(imageSize.height(), (viewSize.height() + zoom - 1) / zoom);
    const int left = std::clamp(centre.x() - width / 2, 0, imageSize.width() - width);
    const int top = std::clamp(centre.y() - height / 2, 0, imageSize.height() - height);
    return {left, top, width, height};
}

TPictureOverview::TPictureOverview(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setMinimumSize(160, 120);
    setCursor(Qt::CrossCursor);
}

void TPictureOverview::SetImage(const QImage& image) {
    Shown = image;
    Fitted = QPixmap();
    update();
}

void TPictureOverview::SetRegion(const QRect& region) {
    if (region != Region) {
        Region = region;
        update();
    }
}

// Only shrinks, keeping the aspect ratio; a picture smaller than the widget is drawn at its own
// size, centred.
QRect TPictureOverview::Target() const {
    if (Shown.isNull())
        return {};
    QSize size = Shown.size();
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), size);
    target.moveCenter(rect().center());
    return target;
}

// A point outside the drawn picture maps to the nearest edge pixel; with no picture it gives
// (0,0).
QPoint TPictureOverview::PicturePoint(QPointF widgetPoint) const {
    const QRect target = Target();
    if (target.isEmpty())
        return {};
    const double x = (widgetPoint.x() - target.left()) * Shown.width() / target.width();
    const double y = (widgetPoint.y() - target.top()) * Shown.height() / target.height();
    return {std::clamp(static_cast<int>(x), 0, Shown.width() - 1),
            std::clamp(static_cast<int>(y), 0, Shown.height() - 1)};
}

void TPictureOverview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    const QRect target = Target();
    if (target.isEmpty())
        return;
    // Fitted caches the scaled pixmap; SetImage and resizes clear it, so the smooth scaling runs
    // only when needed.
    if (Fitted.size() != target.size())
        Fitted = QPixmap::fromImage(
            Shown.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.drawPixmap(target.topLeft(), Fitted);
    if (Region.isEmpty())
        return;
    // The region is scaled by the same factors as the picture, so the outline lands on the pixels
    // it names.
    const double sx = static_cast<double>(target.width()) / Shown.width();
    const double sy = static_cast<double>(target.height()) / Shown.height();
    painter.setPen(QPen(Qt::yellow, 1));
    painter.drawRect(QRectF(target.left() + Region.left() * sx, target.top() + Region.top() * sy,
                            Region.width() * sx, Region.height() * sy));
}

void TPictureOverview::mouseMoveEvent(QMouseEvent* event) {
    if (!Shown.isNull())
        emit Hovered(PicturePoint(event->position()));
    QWidget::mouseMoveEvent(event);
}

void TPictureOverview::resizeEvent(QResizeEvent* event) {
    Fitted = QPixmap();
    QWidget::resizeEvent(event);
}

TZoomLens::TZoomLens(QWidget* parent) : QWidget(parent) {
    setMinimumSize(128, 128);
}

void TZoomLens::SetImage(const QImage& image) {
    // The centre moves back to the middle only for a first image or a new size, so switching views
    // of one picture keeps the lens in place.
    if (Shown.isNull() || Shown.size() != image.size())
        CentrePoint = QPoint(image.width() / 2, image.height() / 2);
    Shown = image;
    update();
}

void TZoomLens::SetCentre(QPoint picturePoint) {
    CentrePoint = picturePoint;
    update();
}

void TZoomLens::SetZoom(int zoom) {
    ZoomFactor = std::clamp(zoom, 1, 8);
    update();
}

QRect TZoomLens::Region() const {
    return Shown.isNull() ? QRect() : ZoomRegion(Shown.size(), size(), CentrePoint, ZoomFactor);
}

void TZoomLens::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    const QRect region = Region();
    if (region.isEmpty())
        return;
    // Whole pixels: no smoothing, each sample a ZoomFactor-sided square.
    const QRect target(0, 0, region.width() * ZoomFactor, region.height() * ZoomFactor);
    painter.drawImage(target, Shown, region);
    if (ZoomFactor < 4)
        return;
    // The 8 x 8 block borders of the picture.
    painter.setPen(QColor(255, 255, 0, 70));
    // Starts at the first column that is a multiple of 8 in the picture: with region.left 13 the
    // offset is 3, i.e. column 16.
    for (int x = (8 - region.left() % 8) % 8; x < region.width(); x += 8)
        painter.drawLine(x * ZoomFactor, 0, x * ZoomFactor, target.height());
    for (int y = (8 - region.top() % 8) % 8; y < region.height(); y += 8)
        painter.drawLine(0, y * ZoomFactor, target.width(), y * ZoomFactor);
}

} // namespace pellavo
