#pragma once
// The plot the windows show their curves in, built on Qt Charts, which brings Qt's OpenGL
// modules along: the editor reaches it through this interface alone and loads the plot module
// (libpellavo-plot.so) with the first window that shows a plot, so that it starts without them.

#include <QPointF>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace pellavo {

// A line of a plot: its name in the legend and its points, in the units of the axes.
struct TPlotLine {
    QString Name;
    std::vector<QPointF> Points;
};

// An axis: its title, the printf format of its labels, and its range when Ranged.
struct TPlotAxis {
    QString Title;
    QString LabelFormat;
    bool Ranged = false;
    double Low = 0, High = 0;
    bool RoundTicks = false; // the range widened to round tick values
};

// Everything a plot shows.
struct TPlotFigure {
    std::vector<TPlotLine> Lines;
    TPlotAxis Horizontal, Vertical;
};

// What the plot module offers. The version is in the name: another interface is another name,
// and a module of another version has no entry of this one.
class IPlotFactoryV1 {
public:
    // A new plot owned by `parent` that shows nothing yet.
    [[nodiscard]] virtual QWidget* NewPlot(QWidget* parent) const = 0;
    // Replaces what `plot`, made by NewPlot, shows with `figure`.
    virtual void ShowFigure(QWidget* plot, const TPlotFigure& figure) const = 0;

protected:
    ~IPlotFactoryV1() = default;
};

// The module's entry, extern "C": a function without parameters that returns the factory.
inline constexpr const char* PlotFactoryEntry = "pellavo_plot_factory_v1";

// A factory, or why there is none.
struct TPlotModule {
    const IPlotFactoryV1* Factory = nullptr;
    std::string Error; // "The plot could not be loaded: ..." when Factory is null
};

// The beginning of the error of a plot module that did not load.
inline constexpr const char* PlotUnavailableText = "The plot could not be loaded: ";

// The program's plot: the module, loaded on the first call and kept for the program's life, in
// the editor; the plot linked in, elsewhere. Called on the GUI thread.
[[nodiscard]] const TPlotModule& ProgramPlotModule();

} // namespace pellavo
