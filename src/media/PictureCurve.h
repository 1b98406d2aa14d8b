#pragma once
// The rate-distortion curve of a pair on one picture coded as an intra frame: what the preview
// plots beside its figures.

#include "core/model/Matrix.h"
#include "core/picture/Picture.h"
#include "core/picture/PreviewComparison.h"
#include "core/rd/ClipSettings.h"
#include "core/rd/EncoderOptions.h"

#include <vector>

namespace pellavo::media {

// The picture's intra frame encoded with the pair at each scale, decoded and measured (bits,
// luma PSNR and SSIM); empty points are left out when an encode fails.
[[nodiscard]] TRdCurve IntraCurve(const TPicture& picture, const TMatrixPair& pair,
                                  const std::vector<int>& scales = PictureCurveScales());
// The same in the encode of `setup`.
[[nodiscard]] TRdCurve IntraCurve(const TPicture& picture, const TMatrixPair& pair,
                                  const std::vector<int>& scales, const TEncoderSetup& setup);

} // namespace pellavo::media
