/*
 * Turns a picture source (an image file, a video frame at a given time, or the built-in test
 * picture) into a media picture, and turns decoded pictures back into QImages for display. Loading
 * reports failure through the result's Error text; the display conversions return images that own
 * their pixels.
 */
#include "preview/PreviewPictures.h"

#include "core/FileAccess.h"
#include "media/VideoPicture.h"

#include <QFile>
#include <QImageReader>

namespace pellavo {

// The regular-file check comes first, so a missing or unsuitable path is reported with its own
// reason rather than the image reader's.
media::TPictureResult LoadImagePicture(const QString& path) {
    media::TPictureResult result;
    const std::string name = QFile::encodeName(path).toStdString();
    if (const std::string why = RegularFileError(name); !why.empty()) {
        result.Error = path.toStdString() + ": " + why;
        return result;
    }
    QImageReader reader(path);
    // Converting a failed read still gives a null image, so the one null check covers both
    // failures; RGB888 gives PictureFromRgb three bytes a pixel, with Qt's own row stride.
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
    if (image.isNull()) {
        result.Error = "Cannot read the image file " + path.toStdString() + ": " +
                       reader.errorString().toStdString();
        return result;
    }
    return media::PictureFromRgb(image.constBits(), image.width(), image.height(),
                                 static_cast<int>(image.bytesPerLine()));
}

media::TPictureResult LoadSourcePicture(const TPictureSource& source) {
    switch (source.Kind) {
    case TPictureSourceKind::ImageFile:
        return LoadImagePicture(source.Path);
    case TPictureSourceKind::VideoFile:
        return media::ReadVideoPicture(source.Path.toStdString(), source.Seconds);
    // The test picture, and any kind not listed, falls through to the test picture, which always
    // succeeds.
    case TPictureSourceKind::TestPicture:
        break;
    }
    media::TPictureResult result;
    result.Picture = media::MakeTestPicture();
    result.Ok = true;
    return result;
}

QImage ColourImage(const media::TPicture& picture) {
    const std::vector<std::uint8_t> rgb = media::PictureToRgb(picture);
    // The QImage only wraps the buffer, which is freed on return, so copy() is needed; its rows
    // are Width * 3 bytes.
    return QImage(rgb.data(), picture.Width, picture.Height, picture.Width * 3,
                  QImage::Format_RGB888)
        .copy();
}

// The luma plane is read as rows of exactly Width bytes, and copy() detaches the image from the
// picture's storage.
QImage LumaImage(const media::TPicture& picture) {
    return QImage(picture.Y.data(), picture.Width, picture.Height, picture.Width,
                  QImage::Format_Grayscale8)
        .copy();
}

} // namespace pellavo
