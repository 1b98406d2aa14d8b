/*
 * Checks ComputeParamMatrix against worked grids and against bounds that any input must keep. It
 * then checks the helpers around it: ExtendedPower, the slider exponent and read-out functions,
 * and whole-number blending of single values and of one half of a matrix pair. A worked example
 * may pin only a few rows or columns, and each pinned line is compared cell by cell through
 * CellIndex. Inputs are given in the order start, end, x, y, t, m, as the bounds test names them.
 */
#include "core/model/ParamMatrix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellavo;

namespace {

// One row or column of a computed grid, as a worked example states it.
struct TLine {
    // A row when IsRow, else a column; Index picks which of the eight, and Values holds its cells
    // from index 0 upwards.
    bool IsRow = true;
    int Index = 0;
    std::array<int, 8> Values{};
};

struct TWorkedExample {
    const char* Name;
    TParamInputs Inputs;
    std::vector<TLine> Lines;
};

TLine Row(int r, std::array<int, 8> values) {
    return {true, r, values};
}
TLine Column(int c, std::array<int, 8> values) {
    return {false, c, values};
}

// Every row of a grid, row r given by `rowValue(r, c)`.
template <typename F> std::vector<TLine> AllRows(F rowValue) {
    std::vector<TLine> lines;
    for (int r = 0; r < 8; ++r) {
        std::array<int, 8> values{};
        for (int c = 0; c < 8; ++c)
            values[c] = rowValue(r, c);
        lines.push_back(Row(r, values));
    }
    return lines;
}

// Equal corners give a constant grid whatever the other inputs. A t of 0 varies the grid only down
// the rows, and a t of 100 only across the columns. SquareExponents sets x at 50 and y at -50,
// which the slider test maps to an exponent of 2 each.
std::vector<TWorkedExample> WorkedExamples() {
    return {
        {"EqualCornersIntraStart", {8, 8, 20, -20, 60, 0}, AllRows([](int, int) { return 8; })},
        {"EqualCornersInterStart", {16, 16, 20, -20, 60, 0}, AllRows([](int, int) { return 16; })},
        {"EqualCornersAnySliders", {77, 77, -73, 91, 13, 57}, AllRows([](int, int) { return 77; })},
        // Linear in both directions, half tilt: 8 + 4 (r + c), except where the float rounding
        // of the additive term lands just below the whole number before the truncation.
        {"LinearHalfTilt",
         {8, 64, 0, 0, 50, 0},
         {
             Row(0, {8, 12, 16, 20, 24, 28, 32, 36}),
             Row(1, {12, 16, 20, 24, 28, 32, 36, 40}),
             Row(2, {16, 20, 24, 28, 32, 36, 40, 43}),
             Row(3, {20, 24, 28, 32, 36, 40, 43, 48}),
             Row(4, {24, 28, 32, 36, 40, 44, 48, 51}),
             Row(5, {28, 32, 36, 40, 44, 48, 51, 56}),
             Row(6, {32, 36, 40, 43, 48, 51, 56, 60}),
             Row(7, {36, 40, 43, 48, 51, 56, 60, 64}),
         }},
        {"LinearRowsOnly", {8, 64, 0, 0, 0, 0}, AllRows([](int r, int) { return 8 + 8 * r; })},
        {"LinearColumnsOnly", {8, 64, 0, 0, 100, 0}, AllRows([](int, int c) { return 8 + 8 * c; })},
        {"Multiplicative",
         {1, 255, 0, 0, 50, 100},
         {
             Row(0, {1, 1, 1, 1, 1, 1, 1, 1}),
             Column(0, {1, 1, 1, 1, 1, 1, 1, 1}),
             Row(1, {1, 2, 3, 4, 6, 7, 8, 10}),
             Row(7, {1, 10, 19, 28, 37, 46, 55, 255}),
         }},
        {"SquareExponents",
         {16, 80, 50, -50, 60, 0},
         {
             Row(0, {16, 16, 19, 23, 28, 35, 44, 54}),
             Row(7, {41, 42, 44, 48, 54, 61, 69, 80}),
         }},
    };
}

TEST(ComputeParamMatrix, WorkedExamples) {
    for (const TWorkedExample& example : WorkedExamples()) {
        SCOPED_TRACE(example.Name);
        const TMatrix grid = ComputeParamMatrix(example.Inputs);
        for (const TLine& line : example.Lines)
            for (int i = 0; i < 8; ++i) {
                // Along a row, i is the column; along a column, i is the row.
                const int r = line.IsRow ? line.Index : i;
                const int c = line.IsRow ? i : line.Index;
                EXPECT_EQ(grid[CellIndex(r, c)], line.Values[i])
                    << "cell (" << r << "," << c << ")";
            }
    }
}

TEST(ComputeParamMatrix, CornersAreTheStartAndEndValues) {
    const TMatrix grid = ComputeParamMatrix({0, 200, 35, -65, 25, 75});
    EXPECT_EQ(grid[CellIndex(0, 0)], 0);
    EXPECT_EQ(grid[CellIndex(7, 7)], 200);
}

// Every value lies between the two corners, whichever way they are ordered; row 0 and
// column 0 stay at the start value whenever the product term alone is used.
TEST(ComputeParamMatrix, ValuesStayBetweenTheCorners) {
    // Includes reversed corners (64 down to 8) and adjacent ones (0, 1); 9 x 9 x 6 x 6 settings
    // per pair make 8748 grids. ASSERT ends the test at the first stray cell instead of reporting
    // thousands.
    for (const auto& [s, e] : std::vector<std::pair<int, int>>{{1, 255}, {64, 8}, {0, 1}})
        for (int x = -100; x <= 100; x += 25)
            for (int y = -100; y <= 100; y += 25)
                for (int t = 0; t <= 100; t += 20)
                    for (int m = 0; m <= 100; m += 20) {
                        const TMatrix grid = ComputeParamMatrix({s, e, x, y, t, m});
                        for (int i = 0; i < 64; ++i) {
                            ASSERT_GE(grid[i], std::min(s, e)) << x << ' ' << y << ' ' << t;
                            ASSERT_LE(grid[i], std::max(s, e)) << x << ' ' << y << ' ' << t;
                        }
                    }
}

// A negative whole exponent gives the reciprocal. Whole exponents must equal repeated squaring
// exactly, while the fractional one is only checked to within 1e-15.
TEST(ExtendedPower, SpecialCasesAndWholeExponents) {
    EXPECT_EQ(ExtendedPower(0, 0), 1.0L);
    EXPECT_EQ(ExtendedPower(5, 0), 1.0L);
    EXPECT_EQ(ExtendedPower(0, 0.4L), 0.0L);
    EXPECT_EQ(ExtendedPower(0, 2), 0.0L);
    EXPECT_EQ(ExtendedPower(2, -2), 0.25L);
    const long double third = 3.0L / 7;
    EXPECT_EQ(ExtendedPower(third, 1), third);
    EXPECT_EQ(ExtendedPower(third, 2), third * third);
    EXPECT_EQ(ExtendedPower(third, 4), (third * third) * (third * third));
    EXPECT_NEAR(static_cast<double>(ExtendedPower(2, 0.4L)), 1.3195079107728942, 1e-15);
}

// Slider position, exponent it stands for, and the read-out.
TEST(ExponentSliders, ExponentsAndReadOuts) {
    struct TCase {
        int Position;
        long double Exponent;
        const char* ReadOut;
    };
    // The horizontal positions fit an exponent of 2 to the power position / 50, so -100 gives 0.25
    // and 50 gives 2. They also fit a read-out of position / 10 with one decimal and a leading
    // blank when not negative. An Exponent of 0 marks rows whose exponent is not checked.
    const TCase horizontal[] = {{-100, 0.25L, "-10.0"}, {-50, 0.5L, "-5.0"}, {0, 1, " 0.0"},
                                {50, 2, " 5.0"},        {100, 4, "10.0"},    {20, 0, " 2.0"},
                                {-20, 0, "-2.0"},       {-5, 0, "-0.5"},     {7, 0, " 0.7"}};
    for (const TCase& c : horizontal) {
        SCOPED_TRACE(c.Position);
        EXPECT_EQ(HorizontalReadOut(c.Position), c.ReadOut);
        EXPECT_EQ(VerticalReadOut(-c.Position), c.ReadOut);
        if (c.Exponent != 0) {
            EXPECT_EQ(HorizontalExponent(c.Position), c.Exponent);
            EXPECT_EQ(VerticalExponent(-c.Position), c.Exponent);
        }
    }
    // The Y slider is read with its sign reversed; 0 never shows as "-0.0".
    EXPECT_EQ(VerticalReadOut(100), "-10.0");
    EXPECT_EQ(VerticalExponent(100), 0.25L);
    EXPECT_EQ(VerticalReadOut(-100), "10.0");
    EXPECT_EQ(VerticalExponent(-100), 4.0L);
    EXPECT_EQ(VerticalReadOut(0), " 0.0");
}

// The cases fit (A (100 - Position) + B Position) / 100, truncated: 0 and 200 at 1 give 200 / 100
// = 2.
TEST(Blend, WholeNumberArithmetic) {
    struct TCase {
        int A, B, Position, Expected;
    };
    const TCase cases[] = {
        {8, 16, 50, 12}, {8, 16, 33, 10},                       // 1064 div 100
        {8, 16, 0, 8},   {8, 16, 100, 16}, {255, 254, 50, 254}, // 25450 div 100
        {0, 0, 50, 0},   {0, 200, 1, 2},   {200, 0, 99, 2},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BlendValue(c.A, c.B, c.Position), c.Expected)
            << c.A << ' ' << c.B << ' ' << c.Position;
}

// Blending 100 with the cell index i gives (100 + i) / 2 in the inter half, so BlendMatrices reads
// only the half at the given offset and keeps each cell in place.
TEST(Blend, MatricesUseTheChosenHalf) {
    TMatrixPair first{}, second{};
    for (std::size_t i = 0; i < MatrixSize; ++i) {
        first[i] = 8;
        second[i] = 16;
        first[InterOffset + i] = 100;
        second[InterOffset + i] = static_cast<std::uint8_t>(i);
    }
    const TMatrix intra = BlendMatrices(first, second, IntraOffset, 50);
    const TMatrix inter = BlendMatrices(first, second, InterOffset, 50);
    for (std::size_t i = 0; i < MatrixSize; ++i) {
        EXPECT_EQ(intra[i], 12);
        EXPECT_EQ(inter[i], (100 + static_cast<int>(i)) / 2);
    }
}

} // namespace
