#pragma once
// Both surfaces of a pair in one square picture: the intra surface on the left, the inter
// surface on the right, each its base plane with the columns over it, as the main window shows
// them. Thumbnails and pictures for other programs use it.

#include "core/model/Matrix.h"

#include <QImage>

namespace pellavo {

constexpr int MinPairPictureSize = 32;
constexpr int MaxPairPictureSize = 1024;

// A transparent square of `size` pixels (MinPairPictureSize..MaxPairPictureSize) with the two
// surfaces side by side, centred. Values of 0 are drawn as 1, as the grids show them.
[[nodiscard]] QImage RenderSurfacePair(const TMatrixPair& pair, bool autoScale, int size);

} // namespace pellavo
