/*
 * Prints a matrix pair as two titled 8 x 8 grids, intra then inter, each value right-aligned in
 * four columns. CellIndex and the two offsets locate each cell within the pair.
 */
#include "cli/PairPrint.h"

#include <iomanip>
#include <ostream>

namespace pellavo::cli {

namespace {
void PrintGrid(std::ostream& out, const char* title, const TMatrixPair& pair, std::size_t offset) {
    out << title << "\n";
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column)
            out << std::setw(4) << static_cast<int>(pair[offset + CellIndex(row, column)]);
        out << "\n";
    }
}
} // namespace

void PrintPairGrids(std::ostream& out, const TMatrixPair& pair) {
    PrintGrid(out, "Intra:", pair, IntraOffset);
    PrintGrid(out, "Inter:", pair, InterOffset);
}

} // namespace pellavo::cli
