// The program's plot where it is linked in rather than loaded (tests, benchmarks, builds
// without the plot module).
#include "plot/ChartPlot.h"

namespace pellavo {

const TPlotModule& ProgramPlotModule() {
    static const TPlotModule module{&ChartPlotFactory(), {}};
    return module;
}

} // namespace pellavo
