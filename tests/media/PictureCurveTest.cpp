// The intra frame's curve of a pair on one picture: a point per scale, as the preview's encoder
// measures that scale, and coarser scales spending fewer bits.
#include "media/PictureCurve.h"
#include "core/model/Matrix.h"
#include "media/PreviewEncoder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace pellavo::media {
namespace {

// Checks that IntraCurve gives one point per requested scale, in the requested order. Each point's
// bits and luma SSIM must equal those of EncodePreview's intra frame at that scale, for both
// MpegTemplate and FlatTemplate. Across scales 1, 4, 16 and 31, bits and luma PSNR must fall
// strictly. A second test pins the default scale list to run from MinQuantiserScale to
// MaxQuantiserScale in sorted order.
TEST(PictureCurveTest, APointPerScaleWithTheIntraFramesFiguresAndFewerBitsAsScalesGrow) {
    const TPicture picture = MakeTestPicture();
    const std::vector<int> scales = {1, 4, 16, 31};
    for (const TMatrixPair& pair : {MpegTemplate, FlatTemplate}) {
        const TRdCurve curve = IntraCurve(picture, pair, scales);
        ASSERT_EQ(curve.Points.size(), scales.size());
        for (std::size_t i = 0; i < scales.size(); ++i) {
            // Tags every failure below with its scale, so a mismatch shows which point of the
            // curve broke.
            SCOPED_TRACE(scales[i]);
            const TPreviewEncoding expected = EncodePreview(picture, pair, scales[i]);
            ASSERT_TRUE(expected.Ok) << expected.Error;
            EXPECT_EQ(curve.Points[i].Scale, scales[i]);
            EXPECT_EQ(curve.Points[i].Bits, expected.Intra.Bits);
            EXPECT_DOUBLE_EQ(curve.Points[i].SsimY, expected.Intra.SsimY);
            if (i > 0) {
                // The comparisons are strict: two neighbouring scales that spend equal bits or
                // give equal PSNR fail the test.
                EXPECT_LT(curve.Points[i].Bits, curve.Points[i - 1].Bits);
                EXPECT_LT(curve.Points[i].PsnrY, curve.Points[i - 1].PsnrY);
            }
        }
    }
}

TEST(PictureCurveTest, TheDefaultScalesSpanOneToThirtyOneInOrder) {
    const std::vector<int>& scales = PictureCurveScales();
    ASSERT_FALSE(scales.empty());
    EXPECT_EQ(scales.front(), MinQuantiserScale);
    EXPECT_EQ(scales.back(), MaxQuantiserScale);
    // is_sorted accepts equal neighbours, so only the two ends and the order are pinned here.
    EXPECT_TRUE(std::is_sorted(scales.begin(), scales.end()));
}

} // namespace
} // namespace pellavo::media
