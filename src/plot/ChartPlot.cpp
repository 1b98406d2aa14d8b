/*
 * Implements the plot factory with Qt Charts. NewPlot makes an empty QChartView. ShowFigure clears
 * that view, then builds two value axes and one line series per figure line, attaching each series
 * to both axes. The helpers turn a figure's axis and line descriptions into Qt objects, with
 * colours taken from a fixed cycle. ChartPlotFactory hands out one factory kept in a
 * function-local static.
 */
#include "plot/ChartPlot.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <iterator>

namespace pellavo {

namespace {

QColor LineColour(std::size_t index) {
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e),
                                     QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28),
                                     QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f)};
    // Colours repeat by index: with eight entries, the ninth line (index 8) takes the first colour
    // again.
    return colours[index % std::size(colours)];
}

QValueAxis* NewAxis(const TPlotAxis& shown) {
    auto* axis = new QValueAxis;
    axis->setTitleText(shown.Title);
    axis->setLabelFormat(shown.LabelFormat);
    return axis;
}

// An axis left without a range takes that of the lines attached to it.
void SetRange(QValueAxis* axis, const TPlotAxis& shown) {
    // An unranged axis is left alone here, so the range the attached lines give it stands.
    if (!shown.Ranged)
        return;
    axis->setRange(shown.Low, shown.High);
    // applyNiceNumbers comes after setRange because it adjusts the range just set.
    if (shown.RoundTicks)
        axis->applyNiceNumbers();
}

QLineSeries* NewSeries(const TPlotLine& line, std::size_t index) {
    auto* series = new QLineSeries;
    series->setName(line.Name);
    series->setPointsVisible(true);
    // The chart's own colours repeat after five; every line here has one of its own.
    QPen pen(LineColour(index));
    pen.setWidth(2);
    series->setPen(pen);
    for (const QPointF& point : line.Points)
        series->append(point);
    return series;
}

class TChartPlotFactory final : public IPlotFactoryV1 {
public:
    QWidget* NewPlot(QWidget* parent) const override {
        auto* view = new QChartView(parent);
        view->setRenderHint(QPainter::Antialiasing);
        view->chart()->legend()->setAlignment(Qt::AlignRight);
        return view;
    }

    void ShowFigure(QWidget* plot, const TPlotFigure& figure) const override {
        // The cast holds only for widgets made by NewPlot, as the interface requires.
        QChart* chart = static_cast<QChartView*>(plot)->chart();
        // removeAllSeries also deletes the series, so only the axes need deleting by hand below.
        chart->removeAllSeries();
        // A removed axis is the caller's again.
        for (QAbstractAxis* axis : chart->axes()) {
            chart->removeAxis(axis);
            delete axis;
        }
        QValueAxis* horizontal = NewAxis(figure.Horizontal);
        QValueAxis* vertical = NewAxis(figure.Vertical);
        // Both axes are in the chart before any series attaches to them.
        chart->addAxis(horizontal, Qt::AlignBottom);
        chart->addAxis(vertical, Qt::AlignLeft);
        for (std::size_t i = 0; i < figure.Lines.size(); ++i) {
            QLineSeries* series = NewSeries(figure.Lines[i], i);
            chart->addSeries(series);
            series->attachAxis(horizontal);
            series->attachAxis(vertical);
        }
        // Ranges are set once every series is attached; SetRange skips an unranged axis.
        SetRange(horizontal, figure.Horizontal);
        SetRange(vertical, figure.Vertical);
    }
};

} // namespace

const IPlotFactoryV1& ChartPlotFactory() {
    // One factory, built on the first call and shared by the module's entry and by the linked-in
    // plot.
    static const TChartPlotFactory factory;
    return factory;
}

} // namespace pellavo
