#pragma once
// Every allocation through operator new of the benchmark program is counted, so a benchmark can
// report the peak memory an operation needs next to its time.

#include <cstddef>

namespace pellavo::bench {

// Bytes allocated and not yet freed.
[[nodiscard]] std::size_t LiveBytes();
// The most that were live at once since the last ResetPeak.
[[nodiscard]] std::size_t PeakBytes();
void ResetPeak();

} // namespace pellavo::bench
