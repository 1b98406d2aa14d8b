// The MPEG-2 scan tables: permutations of the 64 cells, in the order the standard sends them.
#include "core/model/ScanTables.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace pellavo {
namespace {

using TCell = std::pair<int, int>; // (row, column)

std::vector<TCell> Cells(const TScanTable& scan) {
    std::vector<TCell> cells;
    for (const auto byte : scan) {
        cells.emplace_back(ScanRow(byte), ScanColumn(byte));
    }
    return cells;
}

TEST(ScanTablesTest, EachTableVisitsEveryCellOnce) {
    for (const auto* scan : {&ZigZagScan, &AlternateScan}) {
        TScanTable sorted = *scan;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(sorted[i], i);
        }
    }
}

TEST(ScanTablesTest, BytesHoldEightTimesColumnPlusRow) {
    // Cell (0, 1) is byte 8, cell (1, 0) byte 1: the two orders differ in their second cell.
    EXPECT_EQ(ZigZagScan[1], 8);
    EXPECT_EQ(AlternateScan[1], 1);
    EXPECT_EQ(ScanRow(8), 0);
    EXPECT_EQ(ScanColumn(8), 1);
    EXPECT_EQ(ScanRow(57), 1);
    EXPECT_EQ(ScanColumn(57), 7);
}

// The zigzag walks the anti-diagonals in turn, upwards on even ones (row falling), downwards on
// odd ones; built here independently of the table.
std::vector<TCell> ZigZagByDiagonals() {
    std::vector<TCell> cells;
    for (int diagonal = 0; diagonal < 15; ++diagonal) {
        std::vector<TCell> line;
        for (int row = 0; row < 8; ++row) {
            const int column = diagonal - row;
            if (column >= 0 && column < 8) {
                line.emplace_back(row, column);
            }
        }
        if (diagonal % 2 == 0) {
            std::reverse(line.begin(), line.end());
        }
        cells.insert(cells.end(), line.begin(), line.end());
    }
    return cells;
}

TEST(ScanTablesTest, ZigZagWalksTheAntiDiagonals) {
    EXPECT_EQ(Cells(ZigZagScan), ZigZagByDiagonals());
}

TEST(ScanTablesTest, OrdersBeginAndEndAsTheStandardPrintsThem) {
    const std::vector<TCell> zigzagStart = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {1, 1},
                                            {0, 2}, {0, 3}, {1, 2}, {2, 1}, {3, 0}};
    const std::vector<TCell> alternateStart = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1},
                                               {0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}, {5, 0},
                                               {6, 0}, {7, 0}, {7, 1}, {6, 1}};
    const struct {
        const TScanTable* Scan;
        std::vector<TCell> Start;
        TCell BeforeLast;
    } cases[] = {{&ZigZagScan, zigzagStart, {7, 6}}, {&AlternateScan, alternateStart, {6, 7}}};
    for (const auto& c : cases) {
        const auto cells = Cells(*c.Scan);
        EXPECT_TRUE(std::equal(c.Start.begin(), c.Start.end(), cells.begin()));
        EXPECT_EQ(cells[62], c.BeforeLast);
        EXPECT_EQ(cells[63], TCell(7, 7));
    }
}

TEST(ScanTablesTest, AlternateScanFavoursVerticalFrequencies) {
    // Interlaced fields have more vertical detail: the alternate scan reaches row 7 at position
    // 13 while still in column 0, and the last column is entered only at position 52.
    const auto cells = Cells(AlternateScan);
    EXPECT_EQ(cells[13], TCell(7, 0));
    const auto firstInLastColumn =
        std::find_if(cells.begin(), cells.end(), [](const TCell& c) { return c.second == 7; });
    EXPECT_EQ(firstInLastColumn - cells.begin(), 52);
}

} // namespace
} // namespace pellavo
