// The figures' texts that the preview window and pellavo-cli both write.
#include "core/picture/PreviewComparison.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace pellavo {
namespace {

TEST(FigureTextTest, PsnrAndSsimKeepTheirDecimalsAndAnUnchangedPictureReadsInf) {
    EXPECT_EQ(PsnrText(38.2), "38.20");
    // An infinite PSNR, as for an unchanged picture, prints as "inf" rather than a number, while
    // finite values keep exactly two decimals.
    EXPECT_EQ(PsnrText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(SsimText(0.98), "0.9800");
    EXPECT_EQ(SsimText(1), "1.0000");
}

// Spacing only decides whether a space comes before the percent sign; the sign and one decimal are
// always written.
TEST(FigureTextTest, ABitsDifferenceIsSignedWithOneDecimalSpacedOrTight) {
    const struct {
        double Percent;
        TPercentSpacing Spacing;
        const char* Text;
    } cases[] = {
        {5.3, TPercentSpacing::Spaced, "+5.3 %"},     {5.3, TPercentSpacing::Tight, "+5.3%"},
        {-12.04, TPercentSpacing::Spaced, "-12.0 %"}, {0, TPercentSpacing::Spaced, "+0.0 %"},
        {0, TPercentSpacing::Tight, "+0.0%"},
    };
    // Zero still gets a plus sign, and -12.04 rounds to "-12.0"; the percent streamed after the
    // check names the failing case.
    for (const auto& test : cases)
        EXPECT_EQ(BitsDifferenceText(test.Percent, test.Spacing), test.Text) << test.Percent;
}

} // namespace
} // namespace pellavo
