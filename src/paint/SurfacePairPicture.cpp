/*
 * Renders a matrix pair as one square picture. Each half of the pair is copied out with zeros
 * raised to 1, and the halves are drawn side by side at full view size, each over the cached base
 * plane. The 642 x 321 result is then scaled once into a centred transparent square.
 */
#include "paint/SurfacePairPicture.h"

#include "paint/SurfaceGeometry.h"
#include "paint/SurfacePainter.h"

#include <QPainter>

#include <algorithm>

namespace pellavo {

namespace {
// Zeros become 1, so every value lies in 1..255 as PaintSurface expects.
TMatrix MatrixAt(const TMatrixPair& pair, std::size_t offset) {
    TMatrix values{};
    for (std::size_t i = 0; i < MatrixSize; ++i)
        values[i] = std::max<std::uint8_t>(pair[offset + i], 1);
    return values;
}
} // namespace

QImage RenderSurfacePair(const TMatrixPair& pair, bool autoScale, int size) {
    size = std::clamp(size, MinPairPictureSize, MaxPairPictureSize);
    // Drawn at the views' own size, then scaled once: the painters work in view pixels.
    QImage both(2 * SurfaceSize, SurfaceSize, QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::transparent);
    {
        QPainter painter(&both);
        for (const std::size_t offset : {IntraOffset, InterOffset}) {
            const int left = offset == IntraOffset ? 0 : SurfaceSize;
            painter.drawImage(left, 0, BasePlanePicture());
            painter.drawImage(left, 0, RenderSurface(MatrixAt(pair, offset), autoScale));
        }
    }
    // The 2:1 picture keeps its ratio in the square: size 100 gives 100 x 50, drawn 25 pixels
    // down.
    const QImage scaled = both.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(size, size, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    return square;
}

} // namespace pellavo
