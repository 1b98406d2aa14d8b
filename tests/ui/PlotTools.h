#pragma once
// The windows' plots as the tests see them: the chart the plot module drew, or the line that
// says why there is none.

#include "widgets/RdPlot.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <cstdlib>
#include <gtest/gtest.h>

namespace pellavo::testing {

// The reason a copy of the tests without a whole plot module expects its windows to give,
// set by the test that runs the copy.
inline constexpr const char* PlotErrorVariable = "PELLAVO_TEST_PLOT_ERROR";

// The chart of a plot the module made; null when there is none.
inline QChart* ChartOf(const TRdPlot* plot) {
    const auto* view = qobject_cast<QChartView*>(plot->Drawing());
    return view ? view->chart() : nullptr;
}

// A plot without its module: a line in its place that begins with the reason expected.
inline void ExpectPlotUnavailable(const TRdPlot* plot) {
    EXPECT_EQ(ChartOf(plot), nullptr);
    const auto* line = qobject_cast<const QLabel*>(plot->Drawing());
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    const char* expected = std::getenv(PlotErrorVariable);
    ASSERT_NE(expected, nullptr) << "run by PlotModuleTest in a copy of the tests";
    EXPECT_TRUE(line->text().startsWith(QString::fromUtf8(expected)))
        << line->text().toStdString() << "\ndoes not begin with\n"
        << expected;
}

} // namespace pellavo::testing
