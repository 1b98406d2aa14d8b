#include "paint/PictureImages.h"

#include "core/FileAccess.h"

namespace pellavo {

namespace {
// No image file worth previewing is larger; Qt's readers refuse bigger pictures anyway.
constexpr std::size_t MaxImageFileSize = std::size_t{256} << 20;

// The picture the bytes hold, found by their content, or else by the file name's extension for
// the few formats that carry no mark of their own.
QImage DecodeImage(const std::string& bytes, const std::string& path) {
    QImage image = QImage::fromData(QByteArrayView(bytes));
    const std::size_t dot = path.find_last_of("./");
    if (image.isNull() && dot != std::string::npos && path[dot] == '.')
        image = QImage::fromData(QByteArrayView(bytes), path.c_str() + dot + 1);
    return image;
}
} // namespace

std::optional<TRgbImage> ReadRgbImage(const std::string& path) {
    // Read as bytes: a file name that is not valid text would not survive a QString.
    const TFileReadResult file = ReadRegularFile(path, MaxImageFileSize, TOverCap::Refuse);
    if (!file.Ok)
        return std::nullopt;
    const QImage image = DecodeImage(file.Data, path).convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return std::nullopt;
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
