/*
 * Draws rate–distortion curves as a Qt chart. Each named curve becomes a line series of its
 * points' kilobits against one quality metric, on a logarithmic bits axis and a linear quality
 * axis. ShowCurves rebuilds the chart on every call. TPlotRange gathers the extremes of the points
 * it keeps, so that both axes can be fitted to them with a margin.
 */
#include "footage/RdPlot.h"

#include <QChart>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace pellavo {

namespace {

// The axes' ranges: every point's bits (in kilobits) and quality.
struct TPlotRange {
    // KbitsHigh starts at zero rather than at the lowest double. Every point taken has positive
    // bits, so a high still at zero means no point was taken, which is what Empty tests.
    double KbitsLow = std::numeric_limits<double>::max(), KbitsHigh = 0;
    double QualityLow = std::numeric_limits<double>::max();
    double QualityHigh = std::numeric_limits<double>::lowest();

    void Take(const TRatePoint& point) {
        const double kbits = point.Bits / 1000;
        KbitsLow = std::min(KbitsLow, kbits);
        KbitsHigh = std::max(KbitsHigh, kbits);
        QualityLow = std::min(QualityLow, point.Quality);
        QualityHigh = std::max(QualityHigh, point.Quality);
    }
    [[nodiscard]] bool Empty() const { return KbitsHigh <= 0; }
};

} // namespace

TRdPlot::TRdPlot(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("RdPlot"));
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setAlignment(Qt::AlignRight);
    setMinimumSize(360, 240);
}

void TRdPlot::ShowCurves(const std::vector<TNamedCurve>& curves, media::TQualityMetric metric) {
    QChart* plot = chart();
    // The previous call's series and axes go first, so each call shows only the curves it is
    // given.
    plot->removeAllSeries();
    for (QAbstractAxis* axis : plot->axes())
        plot->removeAxis(axis);
    auto* bitsAxis = new QLogValueAxis;
    bitsAxis->setTitleText(QStringLiteral("kbit"));
    bitsAxis->setLabelFormat(QStringLiteral("%g"));
    bitsAxis->setMinorTickCount(-1);
    auto* qualityAxis = new QValueAxis;
    const bool ssim = metric == media::TQualityMetric::Ssim;
    qualityAxis->setTitleText(ssim ? QStringLiteral("SSIM (luma)")
                                   : QStringLiteral("PSNR (luma, dB)"));
    qualityAxis->setLabelFormat(ssim ? QStringLiteral("%.3f") : QStringLiteral("%.1f"));
    plot->addAxis(bitsAxis, Qt::AlignBottom);
    plot->addAxis(qualityAxis, Qt::AlignLeft);
    TPlotRange range;
    for (const TNamedCurve& curve : curves) {
        auto* series = new QLineSeries;
        series->setName(curve.Name);
        series->setPointsVisible(true);
        for (const TRatePoint& point : media::RatePoints(curve.Curve, metric)) {
            // A log axis cannot place zero or negative bits, and a non-finite quality has no place
            // on the value axis. Such points are dropped from both the series and the range.
            if (point.Bits <= 0 || !std::isfinite(point.Quality))
                continue;
            series->append(point.Bits / 1000, point.Quality);
            range.Take(point);
        }
        plot->addSeries(series);
        series->attachAxis(bitsAxis);
        series->attachAxis(qualityAxis);
    }
    // With no drawable point, the axes keep their default ranges.
    if (range.Empty())
        return;
    // Dividing and multiplying by 1.1 gives the same proportional margin at both ends of the log
    // axis: 100 to 1000 kbit shows as about 90.9 to 1100.
    bitsAxis->setRange(range.KbitsLow / 1.1, range.KbitsHigh * 1.1);
    // The margin is 5% of the quality span, and at least 0.001 so that a flat curve or a lone
    // point still gets a range. A span of 30 to 40 dB gets 0.5 dB on each side; a lone SSIM of
    // 0.95 shows from 0.949 to 0.951.
    const double margin = std::max((range.QualityHigh - range.QualityLow) * 0.05, 1e-3);
    qualityAxis->setRange(range.QualityLow - margin, range.QualityHigh + margin);
}

} // namespace pellavo
