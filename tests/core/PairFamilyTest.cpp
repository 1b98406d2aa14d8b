/*
 * Tests level normalisation, pair shapes and the pattern search. PairOfShape builds a pair from a
 * shape and level, FitShape recovers the shape from a pair, and the coordinate conversions map
 * shapes and levels to and from the vectors PatternSearch moves. PatternSearch minimises a batch
 * objective over those coordinates, calling it once a round with several points. The level of a
 * pair is the geometric mean of every entry except index 0.
 */
#include "core/rd/PairFamily.h"
#include "core/rd/CandidatePairs.h"
#include "core/rd/PatternSearch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pellavo {
namespace {

// The mean of the logarithms of every entry but index 0, exponentiated: entries of 8 and 32 in
// equal numbers give exp((ln 8 + ln 32) / 2) = 16.
double GeometricMean(const TMatrixPair& pair) {
    double sum = 0;
    for (std::size_t i = 1; i < PairSize; ++i)
        sum += std::log(static_cast<double>(pair[i]));
    return std::exp(sum / (PairSize - 1));
}

// Each built-in candidate normalises near NormalLevel with its intra DC set to IntraDcValue.
// Doubling every entry but index 0 must normalise to the same pair, so only the shape matters. An
// all-zero pair gives 16s.
TEST(PairFamilyTest, NormalisedPairsShareOneLevelAndMultiplesNormaliseAlike) {
    for (const TCandidateTable& candidate : BuiltInCandidates) {
        const TMatrixPair normal = NormaliseLevel(candidate.Pair);
        // Whole entries: rounding moves the level by a few per cent at most.
        EXPECT_NEAR(GeometricMean(normal), NormalLevel, 0.5) << candidate.Name;
        EXPECT_EQ(normal[IntraOffset], IntraDcValue) << candidate.Name;
        TMatrixPair doubled = candidate.Pair;
        for (std::size_t i = 1; i < PairSize; ++i)
            doubled[i] = static_cast<std::uint8_t>(2 * candidate.Pair[i]);
        EXPECT_EQ(NormaliseLevel(doubled), normal) << candidate.Name;
    }
    TMatrixPair zeros{};
    const TMatrixPair flat = NormaliseLevel(zeros);
    EXPECT_EQ(flat[1], 16);
    EXPECT_EQ(flat[PairSize - 1], 16);
}

// Shapes go to a pair and are fitted back: the default, the favoured one and a steep one. Only the
// difference of inter and intra levels is compared, not the levels themselves.
TEST(PairFamilyTest, ShapesAreRecoveredByFittingTheirPairs) {
    TPairShape steep;
    steep.Intra = {0, 0.8, 0.4, 0.1};
    steep.Inter = {0.3, 1.2, -0.3, -0.1};
    const TPairShape shapes[] = {TPairShape{}, FavouredShape(), steep};
    for (const TPairShape& shape : shapes) {
        const TPairShape fitted = FitShape(PairOfShape(shape));
        // Rounding to whole entries blurs the shape a little.
        EXPECT_NEAR(fitted.Intra.Slope, shape.Intra.Slope, 0.05);
        EXPECT_NEAR(fitted.Intra.Curvature, shape.Intra.Curvature, 0.1);
        EXPECT_NEAR(fitted.Intra.Balance, shape.Intra.Balance, 0.05);
        EXPECT_NEAR(fitted.Inter.Level - fitted.Intra.Level, shape.Inter.Level - shape.Intra.Level,
                    0.05);
        EXPECT_NEAR(fitted.Inter.Slope, shape.Inter.Slope, 0.05);
        EXPECT_NEAR(fitted.Inter.Balance, shape.Inter.Balance, 0.05);
    }
}

// An inter slope of ln 4 makes the last inter entry about four times the first, and an intra
// balance of ln 2 puts e^(2 ln 2) = 4 between the two opposite corners.
TEST(PairFamilyTest, ShapeEntriesFollowTheirParameters) {
    TPairShape shape;
    shape.Inter.Slope = std::log(4.0); // the highest frequency 4 times the lowest
    shape.Intra.Balance = std::log(2.0);
    const TMatrixPair pair = PairOfShape(shape);
    EXPECT_NEAR(pair[InterOffset + 63] / static_cast<double>(pair[InterOffset + 0]), 4.0, 0.2);
    // Balance: row 0 column 7 against row 7 column 0, e^(2 balance) apart.
    EXPECT_NEAR(pair[CellIndex(0, 7)] / static_cast<double>(pair[CellIndex(7, 0)]), 4.0, 0.3);
    // Coordinates and back give the same pair.
    EXPECT_EQ(PairOfShape(CoordinatesToShape(ShapeToCoordinates(shape))), pair);
    // Entries stay within a byte however far a shape goes.
    TPairShape extreme;
    // A slope of 20 would overflow a byte, so the entries are clamped to 255 at the top and stay
    // at least 1.
    extreme.Inter.Slope = 20;
    const TMatrixPair clamped = PairOfShape(extreme);
    EXPECT_EQ(clamped[InterOffset + 63], 255);
    EXPECT_GE(*std::min_element(clamped.begin(), clamped.end()), 1);
}

// A search that moves the level keeps it in its coordinates; a normalising one sets it aside.
TEST(PairFamilyTest, PairsTakeTheLevelTheyAreGivenAndTheCoordinatesCarryIt) {
    TPairShape shape = FavouredShape();
    shape.Inter.Level = 0.9;
    for (const double level : {6.0, 16.0, 40.0}) {
        // The pair's measured level lands within five per cent of the requested one, since entries
        // are whole, and PairLevel is exactly the geometric mean.
        const TMatrixPair pair = PairOfShape(shape, level);
        EXPECT_NEAR(PairLevel(pair), level, 0.05 * level) << level;
        EXPECT_NEAR(GeometricMean(pair), PairLevel(pair), 1e-9) << level;
        EXPECT_NEAR(PairLevel(NormaliseLevel(pair, 9)), 9, 0.5) << level;
        const std::vector<double> coordinates = ShapeToCoordinates(shape, level);
        ASSERT_EQ(coordinates.size(), InitialSteps().size());
        EXPECT_NEAR(LevelOfCoordinates(coordinates), level, 1e-9);
        EXPECT_EQ(PairOfShape(CoordinatesToShape(coordinates), LevelOfCoordinates(coordinates)),
                  pair)
            << level;
    }
    // The intra level stays out of the shape's coordinates: only the level coordinate moves it.
    EXPECT_EQ(ShapeToCoordinates(shape, 9)[InterLevelCoordinate], 0.9);
}

// The bowl's minimum is at (1.3, -0.6) with the third coordinate held at 1. The start value is the
// bowl at (0, 0, 1): 1.69 + 2 x 0.36 + 1. A step of 0.5 halved four times bounds the error by
// 0.5/16, and each round costs one call.
TEST(PatternSearchTest, FindsTheMinimumOfABowlWithinItsFinalStep) {
    int calls = 0;
    const TBatchObjective bowl = [&calls](const std::vector<std::vector<double>>& points) {
        ++calls;
        std::vector<double> values;
        for (const auto& p : points)
            values.push_back((p[0] - 1.3) * (p[0] - 1.3) + 2 * (p[1] + 0.6) * (p[1] + 0.6) +
                             p[2] * p[2]);
        return std::optional<std::vector<double>>(values);
    };
    TPatternSearchSettings settings;
    settings.Steps = {0.5, 0.5, 0.5};
    settings.Free = {true, true, false}; // the third stays where it starts
    settings.Halvings = 4;
    const TPatternSearchResult result = PatternSearch({{0, 0, 1}, 1.69 + 0.72 + 1}, settings, bowl);
    EXPECT_FALSE(result.Stopped);
    EXPECT_NEAR(result.Best.Coordinates[0], 1.3, 0.5 / 16);
    EXPECT_NEAR(result.Best.Coordinates[1], -0.6, 0.5 / 16);
    EXPECT_EQ(result.Best.Coordinates[2], 1);
    EXPECT_EQ(result.Rounds, calls);
}

// The objective gives up on its second batch. From 0 with step 1 the first round reached 1, where
// |1 - 3| = 2, and that point is kept as the best.
TEST(PatternSearchTest, StoppingKeepsTheBestPointSoFar) {
    int calls = 0;
    const TBatchObjective stopsSecondTime =
        [&calls](
            const std::vector<std::vector<double>>& points) -> std::optional<std::vector<double>> {
        if (++calls == 2)
            return std::nullopt;
        std::vector<double> values;
        for (const auto& p : points)
            values.push_back(std::abs(p[0] - 3));
        return values;
    };
    TPatternSearchSettings settings;
    settings.Steps = {1};
    settings.Free = {true};
    const TPatternSearchResult result = PatternSearch({{0}, 3}, settings, stopsSecondTime);
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(result.Best.Coordinates[0], 1);
    EXPECT_EQ(result.Best.Value, 2);
}

} // namespace
} // namespace pellavo

namespace pellavo {
namespace {

// Each matrix flat at its own geometric mean (the intra DC apart): 8 and 32 give 16.
TEST(FlatAtLevelsTest, EachMatrixFlatAtItsGeometricMean) {
    // Each intra entry alternates 32 and 8 from index 0, and each inter entry is 27.
    TMatrixPair pair{};
    for (std::size_t i = 0; i < MatrixSize; ++i) {
        pair[IntraOffset + i] = i % 2 ? 8 : 32;
        pair[InterOffset + i] = 27;
    }
    // With index 0 set aside, the 63 counted intra entries are 32 eights and 31 thirty-twos;
    // swapping indices 1 and 2 keeps those counts. Their geometric mean is 2^(251/63), about 15.8,
    // which the test expects as 16.
    pair[IntraOffset] = 99; // the intra DC does not count
    pair[IntraOffset + 1] = 32;
    pair[IntraOffset + 2] = 8;
    const TMatrixPair flat = FlatAtLevels(pair);
    EXPECT_EQ(flat[IntraOffset], IntraDcValue);
    for (std::size_t i = 1; i < MatrixSize; ++i)
        EXPECT_EQ(flat[IntraOffset + i], 16) << i;
    for (std::size_t i = 0; i < MatrixSize; ++i)
        EXPECT_EQ(flat[InterOffset + i], 27) << i;
}

} // namespace
} // namespace pellavo
