#pragma once
// The pair as the commands print it: each matrix as an 8 x 8 grid, row by row.

#include "core/Matrix.h"

#include <iosfwd>

namespace pellavo::cli {

// "Intra:" and its eight rows, then "Inter:" and its rows; values right-aligned in 4 columns.
void PrintPairGrids(std::ostream& out, const TMatrixPair& pair);

} // namespace pellavo::cli
