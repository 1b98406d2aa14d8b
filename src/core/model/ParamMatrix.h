#pragma once
// The parametric matrix generator of the New matrices dialog and the blend of two matrices.
// Pure functions: the dialog reads its controls, calls these and shows the result.

#include "core/model/Matrix.h"

#include <string>

namespace pellavo {

// The inputs of one computation: the start value s (cell (0,0)), the end value e (cell (7,7))
// and the positions of the four sliders.
struct TParamInputs {
    int Start = 8; // s, 0..255
    int End = 8;   // e, 0..255
    int X = 20;    // horizontal exponent slider, -100..100
    int Y = -20;   // vertical exponent slider, -100..100 (minimum at the top)
    int Tilt = 60; // T, 0 (rows only) .. 100 (columns only)
    int Mix = 0;   // M, 0 (additive) .. 100 (multiplicative)
};

// x raised to p in extended precision: 1 for p = 0, 0 for x = 0 and p > 0, whole exponents
// by repeated squaring (so powers of two and small powers of c/7 stay exact), otherwise
// exp(p ln x).
[[nodiscard]] long double ExtendedPower(long double x, long double p);

// The horizontal exponent 2^(X/50) and the vertical exponent 2^(-Y/50).
[[nodiscard]] long double HorizontalExponent(int x);
[[nodiscard]] long double VerticalExponent(int y);

// The value of cell (row, column) for any cell but the two corners. Each named intermediate
// is rounded to a 32-bit float, the rest is computed in extended precision, and the final
// value is truncated toward zero; these roundings decide the exact results.
[[nodiscard]] int ParamCellValue(const TParamInputs& in, int row, int column);

// The whole grid: the 62 computed cells, with cell (0,0) = Start and cell (7,7) = End.
[[nodiscard]] TMatrix ComputeParamMatrix(const TParamInputs& in);

// The read-outs under and beside the exponent sliders: X/10 and -Y/10 with one decimal,
// padded on the left with blanks to four characters (" 2.0", "-10.0").
[[nodiscard]] std::string ExponentReadOut(int tenths);
[[nodiscard]] std::string HorizontalReadOut(int x);
[[nodiscard]] std::string VerticalReadOut(int y);

// ((100 - p) * a + p * b) div 100, the remainder dropped: p = 0 gives a, p = 100 gives b.
[[nodiscard]] int BlendValue(int a, int b, int position);
// The blend of the matrix at `offset` (0 intra, 64 inter) of two pairs.
[[nodiscard]] TMatrix BlendMatrices(const TMatrixPair& first, const TMatrixPair& second,
                                    std::size_t offset, int position);

} // namespace pellavo
