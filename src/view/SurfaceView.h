#pragma once
// Widgets that show pictures: a plain picture image (the base plane, the scan pictures) and the
// surface view of a matrix. Both only blit cached images in paintEvent.

#include "core/model/Matrix.h"
#include "paint/SurfacePainter.h"

#include <QImage>
#include <QWidget>

namespace pellavo {

// Shows one image at its top-left corner; transparent where the image is.
class TPictureImage : public QWidget {
    Q_OBJECT
public:
    TPictureImage(const QString& name, QRect geometry, QWidget* parent);

    void SetPicture(const QImage& picture);
    [[nodiscard]] const QImage& Picture() const { return CurrentPicture; }
    // The picture, for code that draws into it in place; call update() afterwards.
    [[nodiscard]] QImage& MutablePicture() { return CurrentPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage CurrentPicture;
};

// The columns of one matrix, 321 x 321, laid over the base plane image.
class TSurfaceView : public QWidget {
    Q_OBJECT
public:
    TSurfaceView(const QString& name, QPoint position, QWidget* parent);

    // Redraws the cached picture from the values (1..255); repaints the widget when it changed.
    void DrawSurface(const TMatrix& values, bool autoScale);
    [[nodiscard]] const QImage& Image() const { return Surface.Image(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TSurfaceImage Surface;
};

} // namespace pellavo
