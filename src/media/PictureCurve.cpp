#include "media/PictureCurve.h"

#include "media/PreviewEncoder.h"

namespace pellavo::media {

const std::vector<int>& PictureCurveScales() {
    static const std::vector<int> scales = {1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 20, 24, 28, 31};
    return scales;
}

TRdCurve IntraCurve(const TPicture& picture, const TMatrixPair& pair,
                    const std::vector<int>& scales) {
    return IntraCurve(picture, pair, scales, TEncoderSetup{});
}

TRdCurve IntraCurve(const TPicture& picture, const TMatrixPair& pair,
                    const std::vector<int>& scales, const TEncoderSetup& setup) {
    TRdCurve curve;
    // The predicted frame is coded too, from the picture itself, and left out of the figures.
    for (const int scale : scales) {
        const TPreviewEncoding encoding = EncodePreview(picture, picture, pair, scale, setup);
        if (encoding.Ok)
            curve.Points.push_back(
                {scale, encoding.Intra.Bits, encoding.Intra.PsnrY, encoding.Intra.SsimY});
    }
    return curve;
}

} // namespace pellavo::media
