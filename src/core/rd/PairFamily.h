#pragma once
// A small family of pairs to search instead of 128 free values: each matrix is a smooth
// surface over the frequencies, log v(r, c) = level + slope f + curvature f (f - 1)
// + balance (c - r) / 7 with f = (r + c) / 14, times one factor per band of frequencies.
// The pair's overall level is a parameter of its own: a search that takes a constant multiple
// of a pair for a mere change of scale normalises every pair to one geometric mean; where the
// encode makes the absolute level matter (trellis quantisation) it searches the level too.

#include "core/model/Matrix.h"

#include <array>
#include <vector>

namespace pellavo {

// Every pair's entries other than the intra DC have this geometric mean once normalised.
constexpr double NormalLevel = 16.0;
constexpr int FrequencyBands = 4;

struct TMatrixShape {
    double Level = 0;     // log of the entries' geometric size
    double Slope = 0;     // log growth from the lowest to the highest frequency
    double Curvature = 0; // bends the growth: positive is flat first, then steep
    double Balance = 0;   // log growth towards high horizontal over high vertical frequencies
};

struct TPairShape {
    TMatrixShape Intra;
    TMatrixShape Inter;
    // Log factors per band of f: [0, 3/14], (3/14, 6/14], (6/14, 9/14], above.
    std::array<double, FrequencyBands> IntraBands{};
    std::array<double, FrequencyBands> InterBands{};
};

// The pair of the shape with its entries (the intra DC apart) at the geometric mean `level`,
// rounded and clamped to 1..255, intra DC at IntraDcValue.
[[nodiscard]] TMatrixPair PairOfShape(const TPairShape& shape, double level = NormalLevel);

// The geometric mean of the pair's entries other than the intra DC; 0 entries count as 1.
[[nodiscard]] double PairLevel(const TMatrixPair& pair);

// The shape (without bands) closest to the pair in log values, by least squares.
[[nodiscard]] TPairShape FitShape(const TMatrixPair& pair);

// The pair times one factor that brings the geometric mean of its entries (not the intra DC)
// to `level`, rounded and clamped to 1..255; 0 entries count as 1.
[[nodiscard]] TMatrixPair NormaliseLevel(const TMatrixPair& pair, double level = NormalLevel);

// The flat pair at the pair's two levels: each matrix's entries (the intra DC apart) all at
// that matrix's geometric mean, rounded and clamped to 1..255; the intra DC at IntraDcValue. What
// the pair gains beyond it comes from its shape, not from its levels.
[[nodiscard]] TMatrixPair FlatAtLevels(const TMatrixPair& pair);

// The shape as the search's coordinates and back: the shape (the inter level relative to the
// intra), the bands, then the log of the pair's overall level, which a normalising search
// leaves where it is.
constexpr std::size_t ShapeCoordinates = 7;
constexpr std::size_t BandCoordinates = 2 * FrequencyBands;
constexpr std::size_t InterLevelCoordinate = 3;
constexpr std::size_t LevelCoordinate = ShapeCoordinates + BandCoordinates;
[[nodiscard]] std::vector<double> ShapeToCoordinates(const TPairShape& shape,
                                                     double level = NormalLevel);
[[nodiscard]] TPairShape CoordinatesToShape(const std::vector<double>& coordinates);
// The pair's overall level of the coordinates.
[[nodiscard]] double LevelOfCoordinates(const std::vector<double>& coordinates);
// The first steps of a search in each coordinate.
[[nodiscard]] std::vector<double> InitialSteps();

// A shape the measurements favour as a start: a flat-ish intra matrix and an inter matrix
// growing coarser towards high frequencies.
[[nodiscard]] TPairShape FavouredShape();

} // namespace pellavo
