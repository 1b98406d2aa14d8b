// The plot module's entry: this file and the Qt Charts plot form libpellavo-plot.so, which the
// editor loads with the first window that shows a plot.
#include "plot/ChartPlot.h"

extern "C" __attribute__((visibility("default"))) const pellavo::IPlotFactoryV1*
pellavo_plot_factory_v1() {
    return &pellavo::ChartPlotFactory();
}
