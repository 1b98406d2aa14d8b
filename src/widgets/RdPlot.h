#pragma once
// A plot of rate-distortion curves: quality against the bits spent, one line per pair, in SSIM
// or PSNR.

#include "core/rd/ClipSettings.h"

#include <QChartView>
#include <QString>
#include <vector>

namespace pellavo {

struct TNamedCurve {
    QString Name;
    TRdCurve Curve;
};

// What the horizontal axis shows of a curve's bits: its title and the factor from bits.
struct TRateAxis {
    QString Title = QStringLiteral("kbit");
    double PerBit = 1.0 / 1000;
};

class TRdPlot : public QChartView {
    Q_OBJECT
public:
    explicit TRdPlot(QWidget* parent = nullptr);

    // Replaces the plot's lines with the curves, drawn in the metric against `axis`.
    void ShowCurves(const std::vector<TNamedCurve>& curves, TQualityMetric metric,
                    const TRateAxis& axis = {});
};

} // namespace pellavo
