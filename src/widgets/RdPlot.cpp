#include "widgets/RdPlot.h"

#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace pellavo {

namespace {

// The axes' ranges: every point's bits (as the rate axis shows them) and quality.
struct TPlotRange {
    double KbitsLow = std::numeric_limits<double>::max(), KbitsHigh = 0;
    double QualityLow = std::numeric_limits<double>::max();
    double QualityHigh = std::numeric_limits<double>::lowest();

    void Take(double kbits, const TRatePoint& point) {
        KbitsLow = std::min(KbitsLow, kbits);
        KbitsHigh = std::max(KbitsHigh, kbits);
        QualityLow = std::min(QualityLow, point.Quality);
        QualityHigh = std::max(QualityHigh, point.Quality);
    }
    [[nodiscard]] bool Empty() const { return KbitsHigh <= 0; }
};

QColor LineColour(std::size_t index) {
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e),
                                     QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28),
                                     QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f)};
    return colours[index % std::size(colours)];
}

} // namespace

TRdPlot::TRdPlot(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("RdPlot"));
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setAlignment(Qt::AlignRight);
    setMinimumSize(360, 240);
}

void TRdPlot::ShowCurves(const std::vector<TNamedCurve>& curves, TQualityMetric metric,
                         const TRateAxis& axis) {
    QChart* plot = chart();
    plot->removeAllSeries();
    // A removed axis is the caller's again.
    for (QAbstractAxis* axis : plot->axes()) {
        plot->removeAxis(axis);
        delete axis;
    }
    auto* bitsAxis = new QValueAxis;
    bitsAxis->setTitleText(axis.Title);
    bitsAxis->setLabelFormat(QStringLiteral("%.0f"));
    auto* qualityAxis = new QValueAxis;
    const bool ssim = metric == TQualityMetric::Ssim;
    qualityAxis->setTitleText(ssim ? QStringLiteral("SSIM (luma)")
                                   : QStringLiteral("PSNR (luma, dB)"));
    qualityAxis->setLabelFormat(ssim ? QStringLiteral("%.3f") : QStringLiteral("%.1f"));
    plot->addAxis(bitsAxis, Qt::AlignBottom);
    plot->addAxis(qualityAxis, Qt::AlignLeft);
    TPlotRange range;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const TNamedCurve& curve = curves[i];
        auto* series = new QLineSeries;
        series->setName(curve.Name);
        series->setPointsVisible(true);
        // The chart's own colours repeat after five; every line here has one of its own.
        QPen pen(LineColour(i));
        pen.setWidth(2);
        series->setPen(pen);
        for (const TRatePoint& point : RatePoints(curve.Curve, metric)) {
            if (point.Bits <= 0 || !std::isfinite(point.Quality))
                continue;
            const double shown = point.Bits * axis.PerBit;
            series->append(shown, point.Quality);
            range.Take(shown, point);
        }
        plot->addSeries(series);
        series->attachAxis(bitsAxis);
        series->attachAxis(qualityAxis);
    }
    if (range.Empty())
        return;
    const double kbitsMargin = (range.KbitsHigh - range.KbitsLow) * 0.05;
    bitsAxis->setRange(std::max(0.0, range.KbitsLow - kbitsMargin), range.KbitsHigh + kbitsMargin);
    bitsAxis->applyNiceNumbers();
    const double margin = std::max((range.QualityHigh - range.QualityLow) * 0.05, 1e-3);
    // SSIM ends at 1: no axis reaches past it.
    const double top = range.QualityHigh + margin;
    qualityAxis->setRange(range.QualityLow - margin, ssim ? std::min(top, 1.0) : top);
}

} // namespace pellavo
