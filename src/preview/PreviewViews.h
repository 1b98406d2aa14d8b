#pragma once
// The preview's two picture views: the whole picture fitted to its widget, and a lens that
// magnifies the part under the mouse with whole pixels, so 8 x 8 blocks can be seen.

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace pellavo {

// The part of an image of `imageSize` that a view of `viewSize` shows at `zoom` around
// `centre`, kept inside the image.
[[nodiscard]] QRect ZoomRegion(QSize imageSize, QSize viewSize, QPoint centre, int zoom);

class TPictureOverview : public QWidget {
    Q_OBJECT
public:
    explicit TPictureOverview(QWidget* parent);

    void SetImage(const QImage& image);
    // Outlines the region the lens shows.
    void SetRegion(const QRect& region);
    // The picture's pixel under a point of the widget, kept inside the picture.
    [[nodiscard]] QPoint PicturePoint(QPointF widgetPoint) const;
    [[nodiscard]] const QImage& Image() const { return Shown; }

signals:
    void Hovered(QPoint picturePoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] QRect Target() const;

    QImage Shown;
    QPixmap Fitted; // Shown scaled to Target(), made once per image and size
    QRect Region;
};

class TZoomLens : public QWidget {
    Q_OBJECT
public:
    explicit TZoomLens(QWidget* parent);

    void SetImage(const QImage& image);
    void SetCentre(QPoint picturePoint);
    void SetZoom(int zoom);
    [[nodiscard]] QRect Region() const;
    [[nodiscard]] int Zoom() const { return ZoomFactor; }
    [[nodiscard]] QPoint Centre() const { return CentrePoint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Shown;
    QPoint CentrePoint;
    int ZoomFactor = 4;
};

} // namespace pellavo
