#include "core/rd/PairDesign.h"
#include "MediaTestTools.h"

#include "core/rd/CandidatePairs.h"
#include "core/rd/PairFamily.h"
#include "media/ClipRateDistortion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pellavo::media {
namespace {

using pellavo::testing::RunCommand;
using pellavo::testing::TTempDir;
using pellavo::testing::WriteTestPattern;

std::vector<TCandidatePair> Candidates() {
    return CandidatePairsOf(BuiltInCandidates);
}

TDesignSettings QuickSettings(double seconds) {
    TDesignSettings settings;
    settings.Clip.Scales = {3, 6, 12};
    settings.Seconds = seconds;
    return settings;
}

// Eight frames of a moving pattern, tiny enough for a search of a few seconds.
class PairDesignTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string clip = Dir.File("clip.y4m");
        ASSERT_EQ(WriteTestPattern(clip, "176x144", 8), "");
        const TClip read = ReadClip(clip, 0.0, 8);
        ASSERT_TRUE(read.Ok) << read.Error;
        Frames = read.Frames;
    }

    TTempDir Dir;
    std::vector<TPicture> Frames;
};

TEST_F(PairDesignTest, DesignedPairIsNotWorseThanItsStartOnTheTrainingHalf) {
    const TMatrixPair start = MpegTemplate;
    const TDesignSettings settings = QuickSettings(6);
    int reports = 0;
    const TDesignResult result =
        DesignPair(MeasureFrames, Frames, Candidates(), Mpeg2DefaultsCandidate, start, settings,
                   [&reports](const TDesignProgress& progress) {
                       EXPECT_LE(progress.Fraction, 1.0);
                       ++reports;
                       return true;
                   });
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_GT(reports, 0);
    EXPECT_EQ(result.TrainingFrames, 4u);
    EXPECT_EQ(result.TestFrames, 4u);
    // Measured afresh, apart from the design: the designed pair against its start.
    const std::vector<TPicture> train(Frames.begin(), Frames.begin() + 4);
    const std::optional<double> score =
        ScoreAgainst(MeasureFrames, train, start, result.Designed, settings);
    ASSERT_TRUE(score);
    EXPECT_LE(*score, 0.005);
    ASSERT_EQ(result.TrainVsCandidates.size(), BuiltInCandidates.size());
    EXPECT_LE(result.TrainObjective, 1e-12);
}

TEST_F(PairDesignTest, AConstantMultipleOfACandidateScoresAboutZero) {
    const TMatrixPair kvcd = BuiltInCandidates[2].Pair;
    for (const double factor : {0.75, 1.5, 2.0}) {
        TMatrixPair multiple = kvcd;
        for (std::size_t i = 1; i < PairSize; ++i)
            multiple[i] = static_cast<std::uint8_t>(std::lround(kvcd[i] * factor));
        const std::optional<double> score =
            ScoreAgainst(MeasureFrames, Frames, kvcd, multiple, QuickSettings(60));
        ASSERT_TRUE(score);
        EXPECT_NEAR(*score, 0.0, 0.005) << factor;
    }
}

// Under trellis quantisation a pair's multiple at another scale codes differently: a score
// that normalised both would hide it.
TEST_F(PairDesignTest, UnderTrellisAMultipleOfAPairScoresApart) {
    const TMatrixPair kvcd = BuiltInCandidates[2].Pair;
    TMatrixPair doubled = kvcd;
    for (std::size_t i = 1; i < PairSize; ++i)
        doubled[i] = static_cast<std::uint8_t>(std::min(255, 2 * kvcd[i]));
    TDesignSettings settings = QuickSettings(60);
    ASSERT_EQ(ParseEncoderOptions("-trellis 1 -mbd rd", settings.Clip.EncoderOptions), "");
    const std::optional<double> score =
        ScoreAgainst(MeasureFrames, Frames, kvcd, doubled, settings);
    ASSERT_TRUE(score);
    EXPECT_GT(std::fabs(*score), 0.01);
}

// Which options make the levels matter: the last of an option given twice counts.
TEST(LevelSensitiveOptionsTest, TrellisAndTheRateDistortionDecisionMakeTheLevelsMatter) {
    const struct {
        const char* Options;
        const char* Sensitive;
    } cases[] = {
        {"", ""},
        {"-g 15 -bf 2", ""},
        {"-trellis 1 -mbd rd -g 15", "-trellis 1 -mbd rd"},
        {"-trellis 0 -mbd bits", ""},
        {"-mbd 2", "-mbd 2"},
        {"-trellis 1 -trellis 0", ""},
        {"-mbd simple -trellis 2 -mbd rd", "-trellis 2 -mbd rd"},
    };
    for (const auto& c : cases) {
        TEncoderOptions options;
        ASSERT_EQ(ParseEncoderOptions(c.Options, options), "") << c.Options;
        EXPECT_EQ(LevelSensitiveOptions(options), c.Sensitive) << c.Options;
    }
}

// The candidates are measured at their own levels (flat16 at 16) only where the options make
// the levels matter; elsewhere each is brought to the common level.
TEST_F(PairDesignTest, LevelsAreSearchedOnlyWhereTheEncodeMakesThemMatter) {
    const struct {
        const char* Options;
        bool Searched;
    } cases[] = {
        {"", false}, {"-trellis 1", true}, {"-mbd rd -g 4 -bf 1", true}, {"-mbd bits", false}};
    const std::vector<TCandidatePair> candidates = Candidates();
    for (const auto& c : cases) {
        TDesignSettings settings = QuickSettings(0.001); // the candidates, then no search
        ASSERT_EQ(ParseEncoderOptions(c.Options, settings.Clip.EncoderOptions), "");
        const TDesignResult result = DesignPair(MeasureFrames, Frames, candidates,
                                                Mpeg2DefaultsCandidate, std::nullopt, settings);
        ASSERT_TRUE(result.Ok) << result.Error;
        EXPECT_EQ(result.LevelsSearched, c.Searched) << c.Options;
        EXPECT_EQ(result.LevelSensitive.empty(), !c.Searched) << c.Options;
        for (std::size_t i = 0; i < candidates.size(); ++i)
            EXPECT_EQ(result.Candidates[i].Pair,
                      c.Searched ? candidates[i].Pair : NormaliseLevel(candidates[i].Pair))
                << c.Options << " " << candidates[i].Name;
    }
}

TEST_F(PairDesignTest, CancellingTheSearchKeepsTheBestPairSoFar) {
    int reports = 0;
    const TDesignResult result =
        DesignPair(MeasureFrames, Frames, Candidates(), Mpeg2DefaultsCandidate, std::nullopt,
                   QuickSettings(60), [&reports](const TDesignProgress& progress) {
                       ++reports;
                       return progress.Phase != "searching"; // stop as soon as it searches
                   });
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_TRUE(result.Cancelled);
    EXPECT_LT(result.Seconds, 30);
    EXPECT_FALSE(result.DesignedTest.Points.empty());
}

TEST_F(PairDesignTest, OutOfTimeTheBestCandidateStandsAndIsNotTakenAsAWin) {
    const TDesignResult result =
        DesignPair(MeasureFrames, Frames, Candidates(), Mpeg2DefaultsCandidate, std::nullopt,
                   QuickSettings(0.001));
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_TRUE(result.OutOfTime);
    EXPECT_TRUE(result.DesignedIsCandidate);
    EXPECT_EQ(result.Designed, result.Candidates[result.TrainRanking.Best].Pair);
    EXPECT_FALSE(result.Beats);
}

// Curves whose BD-rates are known: the test curve's bits are the reference's times a factor,
// at equal SSIM and at equal PSNR separately.
TCurveComparison Comparison(double ssimFactor, double psnrFactor) {
    TRdCurve reference, ssimTest, psnrTest;
    for (int i = 0; i < 4; ++i)
        reference.Points.push_back({2 + 2 * i, 1000000 >> i, 40.0 - 3 * i, 0.98 - 0.03 * i});
    TCurveComparison comparison;
    const auto scaled = [&reference](double factor) {
        TRdCurve curve = reference;
        for (TRdPoint& point : curve.Points)
            point.Bits = std::llround(static_cast<double>(point.Bits) * factor);
        return curve;
    };
    comparison.Ssim = CompareCurves(reference, scaled(ssimFactor)).Ssim;
    comparison.Psnr = CompareCurves(reference, scaled(psnrFactor)).Psnr;
    return comparison;
}

TEST(HeldOutDecisionTest, OnlyAGainOnTheObjectiveWithNoLossOnEitherMetricWins) {
    const struct {
        double Ssim, Psnr;
        TDesignMetric Metric;
        THeldOutRule Rule;
        bool InSsim; // the metric of the deciding figure
        double Figure;
    } cases[] = {
        {0.96, 0.97, TDesignMetric::Both, THeldOutRule::Wins, false, -0.03},
        // the worse metric gains only 1.5 %
        {0.985, 0.97, TDesignMetric::Both, THeldOutRule::Gain, true, -0.015},
        // SSIM alone gains: PSNR loses 14 %
        {0.85, 1.14, TDesignMetric::Both, THeldOutRule::Gain, false, 0.14},
        // the objective's metric wins, PSNR loses
        {0.85, 1.01, TDesignMetric::Ssim, THeldOutRule::Loss, false, 0.01},
        {0.85, 0.999, TDesignMetric::Ssim, THeldOutRule::Wins, true, -0.15},
        {1.01, 0.95, TDesignMetric::Psnr, THeldOutRule::Loss, true, 0.01},
        {1.0, 1.0, TDesignMetric::Both, THeldOutRule::Gain, true, 0.0},
    };
    for (const auto& c : cases) {
        TDesignSettings settings;
        settings.Metric = c.Metric;
        const TCurveComparison comparison = Comparison(c.Ssim, c.Psnr);
        const THeldOutVerdict verdict = JudgeHeldOut(comparison, settings);
        EXPECT_EQ(verdict.Rule, c.Rule) << c.Ssim << " " << c.Psnr;
        EXPECT_EQ(verdict.Ssim, c.InSsim) << c.Ssim << " " << c.Psnr;
        EXPECT_NEAR(verdict.Figure, c.Figure, 1e-6) << c.Ssim << " " << c.Psnr;
        EXPECT_EQ(HeldOutBeats(comparison, settings), c.Rule == THeldOutRule::Wins);
    }
}

// Each refusal names its rule and its figure; the overlap rule where the held-out curves share
// less than half the best candidate's range, though the pair spends 11.8 % fewer bits.
TEST(HeldOutDecisionTest, ARefusalNamesTheRuleAndItsFigure) {
    TDesignSettings settings;
    EXPECT_EQ(RefusalText(JudgeHeldOut(Comparison(0.985, 0.97), settings), settings),
              "the gain rule: -1.5 % at equal SSIM, and a pair is taken only at 2 % fewer bits "
              "or better");
    settings.Metric = TDesignMetric::Psnr;
    EXPECT_EQ(RefusalText(JudgeHeldOut(Comparison(1.01, 0.95), settings), settings),
              "the no-loss rule: +1.0 % at equal SSIM, and a pair is taken only when it spends "
              "more bits at neither SSIM nor PSNR");
    // The reference spans SSIM 0.89..0.98 and PSNR 31..40; the test's curve is shifted by
    // just over half of each range, so that 0.4993 of it is shared.
    TRdCurve reference, shifted;
    for (int i = 0; i < 4; ++i)
        reference.Points.push_back({2 + 2 * i, 1000000 >> i, 40.0 - 3 * i, 0.98 - 0.03 * i});
    shifted = reference;
    for (TRdPoint& point : shifted.Points) {
        point.Bits = std::llround(static_cast<double>(point.Bits) * 0.882);
        point.PsnrY -= 9 * 0.5007;
        point.SsimY -= 0.09 * 0.5007;
    }
    const THeldOutVerdict overlap = JudgeHeldOut(CompareCurves(reference, shifted), settings);
    EXPECT_EQ(overlap.Rule, THeldOutRule::Overlap);
    EXPECT_EQ(RefusalText(overlap, settings),
              "the overlap rule: at equal SSIM the comparison rests on 0.4993 of the best "
              "candidate's SSIM range, against 0.5 needed for a figure to count");
}

// The best candidate of the training frames need not be the best of the held-out ones: a pair
// that beats it but spends more bits than another candidate there is refused, naming whom.
TEST(HeldOutDecisionTest, APairThatLosesToAnyCandidateOnTheHeldOutFramesIsRefused) {
    TDesignSettings settings;
    TDesignResult result;
    result.Candidates = {{"hi-res", {}, {}, {}}, {"flat16", {}, {}, {}}};
    result.TrainRanking.Best = 0;
    const struct {
        double SsimVsFlat, PsnrVsFlat;
        THeldOutRule Rule;
        std::string Refusal;
    } cases[] = {
        {0.99, 0.98, THeldOutRule::Wins, ""},
        {1.065, 0.99, THeldOutRule::LossToCandidate,
         "the no-loss rule: +6.5 % against flat16 at equal SSIM on the held-out frames, and a "
         "pair is taken only when it spends more bits than no candidate there"},
        {0.9, 1.003, THeldOutRule::LossToCandidate,
         "the no-loss rule: +0.3 % against flat16 at equal PSNR on the held-out frames, and a "
         "pair is taken only when it spends more bits than no candidate there"},
    };
    for (const auto& c : cases) {
        result.TestVsCandidates = {Comparison(0.94, 0.98), Comparison(c.SsimVsFlat, c.PsnrVsFlat)};
        const THeldOutVerdict verdict = JudgeDesigned(result, settings);
        EXPECT_EQ(verdict.Rule, c.Rule) << c.SsimVsFlat;
        EXPECT_EQ(RefusalText(verdict, settings), c.Refusal);
    }
    // The rule against the best candidate is judged first.
    result.TestVsCandidates = {Comparison(0.99, 0.98), Comparison(1.065, 0.99)};
    EXPECT_EQ(JudgeDesigned(result, settings).Rule, THeldOutRule::Gain);
}

// A result whose held-out figures are known: the designed pair spends `ssim`, `psnr` times the
// best candidate's bits, the flat pair at its levels 9/27 `flatSsim`, `flatPsnr` times them.
TDesignResult KnownResult(double ssim, double psnr, double flatSsim, double flatPsnr) {
    TDesignResult result;
    result.Candidates = {{"kvcd", {}, {}, {}}, {"flat16", {}, {}, {}}};
    result.TrainRanking.Best = 0;
    result.TestVsCandidates = {Comparison(ssim, psnr), Comparison(1, 1)};
    result.FlatVsBest = Comparison(flatSsim, flatPsnr);
    result.FlatAtLevels.fill(27);
    std::fill_n(result.FlatAtLevels.begin(), MatrixSize, 9);
    result.FlatAtLevels[IntraOffset] = IntraDcValue;
    result.HasFlatAtLevels = true;
    result.Encode = "the encode";
    return result;
}

TEST(DesignWordsTest, TheGainIsSplitIntoLevelsAndShapeWithTheEncodeNamed) {
    EXPECT_EQ(GainSourceText(KnownResult(0.909, 0.93, 0.931, 0.95)),
              "Of -9.1 % at equal SSIM, -6.9 come from the levels, which a flat pair at 9/27 "
              "(intra/inter) also gives, and -2.2 from the shape; of -7.0 % at equal PSNR, -5.0 "
              "come from the levels and -2.0 from the shape, against kvcd on the held-out "
              "frames, in this encode: the encode.");
    // Without a figure at equal SSIM the split is said at equal PSNR alone, the levels named.
    TDesignResult noSsim = KnownResult(0.97, 0.96, 0.95, 0.99);
    noSsim.FlatVsBest.Ssim.Ok = false;
    EXPECT_EQ(GainSourceText(noSsim),
              "No split at equal SSIM, where a curve gives no figure; of -4.0 % at equal PSNR, "
              "-1.0 come from the levels, which a flat pair at 9/27 (intra/inter) also gives, "
              "and -3.0 from the shape, against kvcd on the held-out frames, in this encode: the "
              "encode.");
    TDesignResult candidate = KnownResult(1, 1, 1, 1);
    candidate.HasFlatAtLevels = false;
    EXPECT_EQ(GainSourceText(candidate), "");
}

TEST(DesignWordsTest, APairDesignedAtFixedScalesSaysSo) {
    TDesignResult result = KnownResult(0.9, 0.9, 1, 1);
    result.AtFixedScales = true;
    EXPECT_EQ(DesignedEncodeNote(result),
              "The pair was designed and judged at fixed quantiser scales, in this encode: the "
              "encode; under rate control its gain may differ.");
    result.AtFixedScales = false;
    EXPECT_EQ(DesignedEncodeNote(result),
              "The pair was designed and judged in this encode: the encode.");
}

} // namespace
} // namespace pellavo::media
