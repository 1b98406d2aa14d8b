#include "paint/PictureImages.h"

#include "core/io/FileAccess.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace pellavo {

namespace {
// No image file worth previewing is larger; Qt's readers refuse bigger pictures anyway.
constexpr std::size_t MaxImageFileSize = std::size_t{256} << 20;

// The picture the bytes hold, found by their content or else, for the few formats that carry
// no mark of their own, by the extension of the file's name; the reader's reason when neither.
QImage DecodeImage(QByteArray& bytes, const std::string& path, std::string& why) {
    const std::size_t dot = path.find_last_of("./");
    const QByteArray extension = dot != std::string::npos && path[dot] == '.'
                                     ? QByteArray(path.c_str() + dot + 1)
                                     : QByteArray();
    std::string firstWhy;
    for (const QByteArray& format : {QByteArray(), extension}) {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, format);
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
        if (firstWhy.empty())
            firstWhy = reader.errorString().toStdString();
        if (extension.isEmpty())
            break;
    }
    why = firstWhy;
    return {};
}
} // namespace

std::optional<TRgbImage> ReadRgbImage(const std::string& path, std::string& why) {
    // Read as bytes: a file name that is not valid text would not survive a QString.
    const TFileReadResult file = ReadRegularFile(path, MaxImageFileSize, TOverCap::Refuse,
                                                 "The image file is larger than 256 MiB");
    if (!file.Ok) {
        why = file.Error;
        return std::nullopt;
    }
    QByteArray bytes =
        QByteArray::fromRawData(file.Data.data(), static_cast<qsizetype>(file.Data.size()));
    const QImage image = DecodeImage(bytes, path, why).convertToFormat(QImage::Format_RGB888);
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
