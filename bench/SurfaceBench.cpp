// What the user waits for when a value changes: one cell edit (SpinChanged redrawing both
// surface views and the open scan order window) and a whole-pair refresh (RefreshAll).
#include "app/PellavoUnit.h"
#include "paint/ScanPictures.h"
#include "paint/SurfacePainter.h"
#include "platform/ScriptedPrompter.h"
#include "view/ScanForm.h"
#include "widgets/WhlSpin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace pellavo {
namespace {

// A shown main window (offscreen) with the scan order window open.
struct TWindowUnderTest {
    explicit TWindowUnderTest(bool autoScale) : Form(Prompter, QStringList()) {
        Form.show();
        Form.Document->ReplacePair(MpegTemplate, QStringLiteral("bench pair"),
                                   TAfterReplace::AsBefore);
        Form.ExtraScanMItem->trigger();
        Form.AutoScaleCheckBox->setChecked(autoScale);
        Form.RefreshAll();
    }
    ~TWindowUnderTest() { Form.Document->MarkSaved(); } // closes without its question

    TScriptedPrompter Prompter;
    TMainForm Form;
};

// One user change per iteration, walking over the cells of both grids; every change is a
// real one (up one step, then back), and the largest value stays, so does the scale.
void BM_CellChange(benchmark::State& state) {
    TWindowUnderTest window(state.range(0) != 0);
    int step = 0;
    for (auto _ : state) {
        const int cell = 1 + step % 63;
        TSpinGrid& grid = (step / 63) % 2 == 0 ? *window.Form.IntraGrid : *window.Form.InterGrid;
        TWheelSpinEdit* edit = grid.Edit(cell / 8, cell % 8);
        const int value = grid.CellValue(cell / 8, cell % 8);
        edit->SetValue((step / 126) % 2 == 0 ? value + 1 : value - 1);
        ++step;
    }
    benchmark::DoNotOptimize(window.Form.IntraFGImage->Image().constBits());
}
BENCHMARK(BM_CellChange)
    ->ArgName("autoscale")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The whole pair changes: 128 cells written and recoloured, both views and the window redrawn.
void BM_RefreshAll(benchmark::State& state) {
    TWindowUnderTest window(state.range(0) != 0);
    bool flat = false;
    for (auto _ : state) {
        // Through the document, as New or a paste changes the whole pair.
        window.Form.Document->ReplacePair(flat ? FlatTemplate : MpegTemplate,
                                          QStringLiteral("bench pair"), TAfterReplace::AsBefore);
        flat = !flat;
    }
}
BENCHMARK(BM_RefreshAll)
    ->ArgName("autoscale")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The pieces on their own: one full surface and the four bar images.
void BM_FullSurface(benchmark::State& state) {
    TMatrix values;
    std::copy(MpegTemplate.begin(), MpegTemplate.begin() + 64, values.begin());
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderSurface(values, true).constBits());
    }
}
BENCHMARK(BM_FullSurface)->Unit(benchmark::kMicrosecond);

void BM_ScanBars(benchmark::State& state) {
    TMatrix values;
    std::copy(MpegTemplate.begin(), MpegTemplate.begin() + 64, values.begin());
    QImage image(265, BarImageHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        DrawScanBars(image, values, ZigZagScan);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ScanBars)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pellavo

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
