#pragma once
// The plot drawn with Qt Charts, for the module's entry and for programs that link it in.

#include "plot/PlotFactory.h"

namespace pellavo {

[[nodiscard]] const IPlotFactoryV1& ChartPlotFactory();

} // namespace pellavo
