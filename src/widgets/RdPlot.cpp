/*
 * Builds a plot figure from rate-distortion curves and hands it to the plot module's factory.
 * Points with positive bits and finite quality are scaled to the axis and gathered into one range
 * that sets both axes. Without a factory the widget shows the module's error, and drawing does
 * nothing.
 */
#include "widgets/RdPlot.h"

#include "plot/PlotFactory.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace pellavo {

namespace {

// The axes' ranges: every point's bits (as the rate axis shows them) and quality.
struct TPlotRange {
    // The lows start at the largest double, so the first point taken sets them; KbitsHigh starts
    // at 0.
    double KbitsLow = std::numeric_limits<double>::max(), KbitsHigh = 0;
    double QualityLow = std::numeric_limits<double>::max();
    double QualityHigh = std::numeric_limits<double>::lowest();

    void Take(const QPointF& point) {
        KbitsLow = std::min(KbitsLow, point.x());
        KbitsHigh = std::max(KbitsHigh, point.x());
        QualityLow = std::min(QualityLow, point.y());
        QualityHigh = std::max(QualityHigh, point.y());
    }
    // A high still at 0 or below means no point with a positive rate was taken.
    [[nodiscard]] bool Empty() const { return KbitsHigh <= 0; }
};

// The curve's points that can be drawn, bits as the rate axis shows them.
TPlotLine LineOf(const TNamedCurve& curve, TQualityMetric metric, const TRateAxis& axis) {
    TPlotLine line{curve.Name, {}};
    for (const TRatePoint& point : RatePoints(curve.Curve, metric))
        if (point.Bits > 0 && std::isfinite(point.Quality))
            line.Points.emplace_back(point.Bits * axis.PerBit, point.Quality);
    return line;
}

// The plot of the curves: margins of 5 % around the points, bits from 0 on, SSIM up to 1.
TPlotFigure FigureOf(const std::vector<TNamedCurve>& curves, TQualityMetric metric,
                     const TRateAxis& axis) {
    const bool ssim = metric == TQualityMetric::Ssim;
    TPlotFigure figure;
    figure.Horizontal.Title = axis.Title;
    figure.Horizontal.LabelFormat = QStringLiteral("%.0f");
    figure.Vertical.Title =
        ssim ? QStringLiteral("SSIM (luma)") : QStringLiteral("PSNR (luma, dB)");
    figure.Vertical.LabelFormat = ssim ? QStringLiteral("%.3f") : QStringLiteral("%.1f");
    TPlotRange range;
    for (const TNamedCurve& curve : curves) {
        figure.Lines.push_back(LineOf(curve, metric, axis));
        for (const QPointF& point : figure.Lines.back().Points)
            range.Take(point);
    }
    // Without points the figure keeps its titles and lines but sets no range.
    if (range.Empty())
        return figure;
    // Points from 200 to 1200 kbit give a margin of 50, so the axis runs from 150 to 1250; a low
    // below 0 is raised to 0.
    const double kbitsMargin = (range.KbitsHigh - range.KbitsLow) * 0.05;
    figure.Horizontal.Ranged = figure.Horizontal.RoundTicks = true;
    figure.Horizontal.Low = std::max(0.0, range.KbitsLow - kbitsMargin);
    figure.Horizontal.High = range.KbitsHigh + kbitsMargin;
    // The 1e-3 floor keeps a flat curve off a zero-height axis: qualities all at 0.95 give an axis
    // from 0.949 to 0.951.
    const double margin = std::max((range.QualityHigh - range.QualityLow) * 0.05, 1e-3);
    const double top = range.QualityHigh + margin;
    figure.Vertical.Ranged = true;
    figure.Vertical.Low = range.QualityLow - margin;
    // SSIM never exceeds 1, so its top is cut there.
    figure.Vertical.High = ssim ? std::min(top, 1.0) : top;
    return figure;
}

} // namespace

TRdPlot::TRdPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RdPlot"));
    const TPlotModule& module = ProgramPlotModule();
    Factory = module.Factory;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a factory, the module's error text fills the widget as a wrapping label.
    if (Factory) {
        Shown = Factory->NewPlot(this);
        setMinimumSize(360, 240);
    } else {
        auto* line = new QLabel(QString::fromStdString(module.Error), this);
        line->setObjectName(QStringLiteral("PlotUnavailableLabel"));
        line->setWordWrap(true);
        Shown = line;
    }
    layout->addWidget(Shown);
}

void TRdPlot::ShowCurves(const std::vector<TNamedCurve>& curves, TQualityMetric metric,
                         const TRateAxis& axis) {
    if (Factory)
        Factory->ShowFigure(Shown, FigureOf(curves, metric, axis));
}

} // namespace pellavo
