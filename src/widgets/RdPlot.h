#pragma once
// A plot of rate-distortion curves: quality against the bits spent, one line per pair, in SSIM
// or PSNR. The plot itself comes from the plot module; where that cannot be loaded, a line in
// its place says why, and the window around it works on.

#include "core/rd/ClipSettings.h"

#include <QString>
#include <QWidget>
#include <vector>

namespace pellavo {

class IPlotFactoryV1;

struct TNamedCurve {
    QString Name;
    TRdCurve Curve;
};

// What the horizontal axis shows of a curve's bits: its title and the factor from bits.
struct TRateAxis {
    QString Title = QStringLiteral("kbit");
    double PerBit = 1.0 / 1000;
};

class TRdPlot : public QWidget {
    Q_OBJECT
public:
    explicit TRdPlot(QWidget* parent = nullptr);

    // Replaces the plot's lines with the curves, drawn in the metric against `axis`.
    void ShowCurves(const std::vector<TNamedCurve>& curves, TQualityMetric metric,
                    const TRateAxis& axis = {});

    // What shows the curves: the plot module's plot, or the label that says why there is none.
    [[nodiscard]] QWidget* Drawing() const { return Shown; }

private:
    const IPlotFactoryV1* Factory;
    QWidget* Shown;
};

} // namespace pellavo
