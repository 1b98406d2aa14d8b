/*
 * Turns the log-surface model into pairs of two 8 x 8 matrices (intra and inter in one
 * TMatrixPair), measures and fits such pairs, and maps shapes to a flat coordinate vector for a
 * search. PairOfShape and NormaliseLevel both end in PairOfLogValues. It shifts all log values by
 * one amount so that the entries other than the intra DC reach a geometric mean, then rounds,
 * clamps and resets the intra DC. FitShape runs the model backwards for each matrix, and
 * ShapeToCoordinates fixes the layout that CoordinatesToShape, LevelOfCoordinates and InitialSteps
 * index.
 */
#include "core/rd/PairFamily.h"

#include <algorithm>
#include <cmath>

namespace pellavo {

namespace {

constexpr double MaxFrequency = 14.0;

double Frequency(int row, int column) {
    // Row and column run 0..7, so f runs from 0 at the DC to 1 at (7, 7).
    return (row + column) / MaxFrequency;
}

std::size_t BandOf(int row, int column) {
    const int sum = row + column;
    // Sums 0-3, 4-6, 7-9 and 10-14 give bands 0 to 3; for example (2, 5) sums to 7, which is band
    // 2.
    return sum <= 3 ? 0 : sum <= 6 ? 1 : sum <= 9 ? 2 : 3;
}

double LogValue(const TMatrixShape& shape, const std::array<double, FrequencyBands>& bands, int row,
                int column) {
    const double f = Frequency(row, column);
    return shape.Level + shape.Slope * f + shape.Curvature * f * (f - 1) +
           shape.Balance * (column - row) / 7.0 + bands[BandOf(row, column)];
}

bool IsIntraDc(std::size_t index) {
    return index == IntraOffset;
}

// Entries from log values, after moving them all so that their mean is log `level`.
TMatrixPair PairOfLogValues(std::array<double, PairSize> logs, double level) {
    double sum = 0;
    for (std::size_t i = 0; i < PairSize; ++i)
        if (!IsIntraDc(i))
            sum += logs[i];
    // Example: if every other log is log 8 and level is 16, shift is log 2 and those entries
    // become 16. Clamping can leave the result's mean off level.
    const double shift = std::log(level) - sum / (PairSize - 1);
    TMatrixPair pair{};
    for (std::size_t i = 0; i < PairSize; ++i)
        pair[i] =
            static_cast<std::uint8_t>(std::clamp(std::lround(std::exp(logs[i] + shift)), 1L, 255L));
    pair[IntraOffset] = IntraDcValue;
    return pair;
}

// Least squares of log v = level + slope f + curvature f (f - 1) + balance (c - r) / 7 over one
// matrix's entries (the intra DC left out): the 4 x 4 normal equations, by elimination.
TMatrixShape FitMatrix(const TMatrixPair& pair, std::size_t offset) {
    // Rows hold the sums of basis products, and column 4 holds the sums of basis times log value;
    // 0 entries count as 1.
    double normal[4][5] = {};
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            const std::size_t index = offset + CellIndex(row, column);
            if (IsIntraDc(index))
                continue;
            const double f = Frequency(row, column);
            const double basis[4] = {1, f, f * (f - 1), (column - row) / 7.0};
            const double value = std::log(std::max<double>(1, pair[index]));
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j)
                    normal[i][j] += basis[i] * basis[j];
                normal[i][4] += basis[i] * value;
            }
        }
    // Gauss-Jordan without row swaps: each pivot's column is cleared from every other row, leaving
    // the matrix diagonal. j starts at the pivot because the pivot row's earlier columns are
    // already zero.
    for (int pivot = 0; pivot < 4; ++pivot)
        for (int i = 0; i < 4; ++i) {
            if (i == pivot)
                continue;
            const double factor = normal[i][pivot] / normal[pivot][pivot];
            for (int j = pivot; j < 5; ++j)
                normal[i][j] -= factor * normal[pivot][j];
        }
    double solution[4];
    for (int i = 0; i < 4; ++i)
        solution[i] = normal[i][4] / normal[i][i];
    return {solution[0], solution[1], solution[2], solution[3]};
}

} // namespace

TMatrixPair PairOfShape(const TPairShape& shape, double level) {
    std::array<double, PairSize> logs{};
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            const std::size_t cell = CellIndex(row, column);
            // Only the difference of the two Level values survives, since PairOfLogValues shifts
            // both matrices by the same amount.
            logs[IntraOffset + cell] = LogValue(shape.Intra, shape.IntraBands, row, column);
            logs[InterOffset + cell] = LogValue(shape.Inter, shape.InterBands, row, column);
        }
    return PairOfLogValues(logs, level);
}

double PairLevel(const TMatrixPair& pair) {
    double sum = 0;
    for (std::size_t i = 0; i < PairSize; ++i)
        if (!IsIntraDc(i))
            sum += std::log(std::max<double>(1, pair[i]));
    return std::exp(sum / (PairSize - 1));
}

TPairShape FitShape(const TMatrixPair& pair) {
    TPairShape shape;
    shape.Intra = FitMatrix(pair, IntraOffset);
    shape.Inter = FitMatrix(pair, InterOffset);
    return shape;
}

TMatrixPair NormaliseLevel(const TMatrixPair& pair, double level) {
    std::array<double, PairSize> logs{};
    for (std::size_t i = 0; i < PairSize; ++i)
        logs[i] = std::log(std::max<double>(1, pair[i]));
    return PairOfLogValues(logs, level);
}

TMatrixPair FlatAtLevels(const TMatrixPair& pair) {
    TMatrixPair flat{};
    for (const std::size_t offset : {IntraOffset, InterOffset}) {
        const std::size_t first = offset == IntraOffset ? 1 : 0; // the intra DC is coded apart
        double logSum = 0;
        for (std::size_t i = first; i < MatrixSize; ++i)
            logSum += std::log(std::max<double>(1, pair[offset + i]));
        // Example: an inter matrix with half its entries 16 and half 32 has level sqrt(512) ≈
        // 22.6, stored as 23.
        const double level = std::exp(logSum / static_cast<double>(MatrixSize - first));
        const auto value = static_cast<std::uint8_t>(std::clamp(std::lround(level), 1L, 255L));
        std::fill_n(flat.begin() + static_cast<std::ptrdiff_t>(offset), MatrixSize, value);
    }
    flat[IntraOffset] = IntraDcValue;
    return flat;
}

std::vector<double> ShapeToCoordinates(const TPairShape& shape, double level) {
    // Intra.Level is left out because the normalising shift cancels it; index 3
    // (InterLevelCoordinate) carries the inter level relative to the intra.
    std::vector<double> coordinates = {shape.Intra.Slope,   shape.Intra.Curvature,
                                       shape.Intra.Balance, shape.Inter.Level - shape.Intra.Level,
                                       shape.Inter.Slope,   shape.Inter.Curvature,
                                       shape.Inter.Balance};
    coordinates.insert(coordinates.end(), shape.IntraBands.begin(), shape.IntraBands.end());
    coordinates.insert(coordinates.end(), shape.InterBands.begin(), shape.InterBands.end());
    coordinates.push_back(std::log(level));
    return coordinates;
}

double LevelOfCoordinates(const std::vector<double>& coordinates) {
    // Index 15 (7 shape plus 8 band coordinates) holds the log of the level, so the vector needs
    // at least 16 values.
    return std::exp(coordinates[LevelCoordinate]);
}

TPairShape CoordinatesToShape(const std::vector<double>& c) {
    TPairShape shape;
    // Pinning the intra level to 0 gives the same pair from PairOfShape as the original two levels
    // with the same difference.
    shape.Intra = {0, c[0], c[1], c[2]};
    shape.Inter = {c[3], c[4], c[5], c[6]};
    for (int band = 0; band < FrequencyBands; ++band) {
        shape.IntraBands[band] = c[ShapeCoordinates + band];
        shape.InterBands[band] = c[ShapeCoordinates + FrequencyBands + band];
    }
    return shape;
}

std::vector<double> InitialSteps() {
    // The steps follow the ShapeToCoordinates order: intra slope, curvature and balance, inter
    // level difference, then inter slope, curvature and balance.
    std::vector<double> steps = {0.3, 0.4, 0.15, 0.15, 0.3, 0.4, 0.15};
    steps.insert(steps.end(), BandCoordinates, 0.1);
    steps.push_back(0.2); // the level: about a fifth up or down
    return steps;
}

TPairShape FavouredShape() {
    TPairShape shape;
    // With zero levels and curvature, intra entries grow by e^0.3 ≈ 1.35 from DC to the highest
    // frequency and inter entries by e ≈ 2.7, before normalising.
    shape.Intra = {0, 0.3, 0, 0};
    shape.Inter = {0, 1.0, 0, 0};
    return shape;
}

} // namespace pellavo
