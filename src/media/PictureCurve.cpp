#include "media/PictureCurve.h"

#include "media/PreviewEncoder.h"

namespace pellavo::media {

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
