#pragma once
// A plot of rate-distortion curves: quality against the bits spent, one line per pair, in SSIM
// or PSNR.

#include "media/ClipRateDistortion.h"

#include <QChartView>
#include <QString>
#include <vector>

namespace pellavo {

struct TNamedCurve {
    QString Name;
    media::TRdCurve Curve;
};

class TRdPlot : public QChartView {
    Q_OBJECT
public:
    explicit TRdPlot(QWidget* parent = nullptr);

    // Replaces the plot's lines with the curves, drawn in the metric.
    void ShowCurves(const std::vector<TNamedCurve>& curves, media::TQualityMetric metric);
};

} // namespace pellavo
