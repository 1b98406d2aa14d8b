#include "paint/PictureImages.h"

#include <QFile>
#include <QImageReader>
#include <QString>

namespace pellavo {

std::optional<TRgbImage> ReadRgbImage(const std::string& path, std::string& why) {
    QImageReader reader(QFile::decodeName(path.c_str()));
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
    if (image.isNull()) {
        why = reader.errorString().toStdString();
        return std::nullopt;
    }
    TRgbImage rgb{image.width(), image.height(), {}};
    const auto rowBytes = static_cast<std::size_t>(image.width()) * 3;
    rgb.Rgb.resize(rowBytes * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), rowBytes,
                    rgb.Rgb.begin() + static_cast<long>(rowBytes * y));
    return rgb;
}

QImage ColourImage(const TRgbImage& image) {
    return QImage(image.Rgb.data(), image.Width, image.Height, image.Width * 3,
                  QImage::Format_RGB888)
        .copy();
}

QImage GreyImage(const std::uint8_t* samples, int width, int height) {
    return QImage(samples, width, height, width, QImage::Format_Grayscale8).copy();
}

} // namespace pellavo
