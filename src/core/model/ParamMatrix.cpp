#include "core/model/ParamMatrix.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pellavo {

namespace {
using Extended = long double;

// The 32-bit float that every named step of the computation is stored in.
Extended Single(Extended value) {
    return static_cast<float>(value);
}

Extended WholePower(Extended base, long exponent) {
    // Binary exponentiation; a negative exponent gives the reciprocal of the positive power,
    // so 2^-2 is exactly 1 / (2 * 2).
    unsigned long n = static_cast<unsigned long>(std::labs(exponent));
    Extended result = 1;
    Extended square = base;
    while (n != 0) {
        if (n & 1U)
            result *= square;
        n >>= 1;
        if (n != 0)
            square *= square;
    }
    return exponent < 0 ? 1 / result : result;
}
} // namespace

Extended ExtendedPower(Extended x, Extended p) {
    if (p == 0)
        return 1;
    if (x == 0 && p > 0)
        return 0;
    if (std::trunc(p) == p && std::fabs(p) <= 2147483647.0L)
        return WholePower(x, static_cast<long>(p));
    return std::exp(p * std::log(x));
}

Extended HorizontalExponent(int x) {
    return ExtendedPower(2, Extended(x) / 50);
}
Extended VerticalExponent(int y) {
    return ExtendedPower(2, Extended(-y) / 50);
}

int ParamCellValue(const TParamInputs& in, int row, int column) {
    const Extended a = Single(ExtendedPower(Extended(column) / 7, HorizontalExponent(in.X)));
    const Extended b = Single(ExtendedPower(Extended(row) / 7, VerticalExponent(in.Y)));
    const Extended d = Extended(in.Tilt) / 100;
    const Extended m = Extended(in.Mix) / 100;
    const Extended add = Single((1 - d) * b + d * a);
    const Extended mul = Single((1 - d) * b * d * a);
    const Extended f = Single((1 - m) * add + m * mul);
    const Extended v = in.Start + (in.End - in.Start) * f;
    return static_cast<int>(std::trunc(v));
}

TMatrix ComputeParamMatrix(const TParamInputs& in) {
    TMatrix result{};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            result[CellIndex(r, c)] = static_cast<std::uint8_t>(ParamCellValue(in, r, c));
    result[CellIndex(0, 0)] = static_cast<std::uint8_t>(in.Start);
    result[CellIndex(7, 7)] = static_cast<std::uint8_t>(in.End);
    return result;
}

std::string ExponentReadOut(int tenths) {
    // Formatting the quotient of two integers: a 0 numerator stays "0.0", never "-0.0".
    char text[32];
    std::snprintf(text, sizeof text, "%4.1Lf", Extended(tenths) / 10);
    return text;
}

std::string HorizontalReadOut(int x) {
    return ExponentReadOut(x);
}
// The Y slider has its minimum at the top; pushing it up raises the shown value.
std::string VerticalReadOut(int y) {
    return ExponentReadOut(-y);
}

int BlendValue(int a, int b, int position) {
    return ((100 - position) * a + position * b) / 100;
}

TMatrix BlendMatrices(const TMatrixPair& first, const TMatrixPair& second, std::size_t offset,
                      int position) {
    TMatrix result{};
    for (std::size_t i = 0; i < MatrixSize; ++i)
        result[i] =
            static_cast<std::uint8_t>(BlendValue(first[offset + i], second[offset + i], position));
    return result;
}

} // namespace pellavo
