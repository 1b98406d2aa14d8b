// The preview: one full update (intra and predicted frame encoded and decoded, both measured)
// at the usual picture sizes, and what a cell change costs the GUI thread with the preview open.
#include "app/PellavoUnit.h"
#include "media/PreviewEncoder.h"
#include "platform/ScriptedPrompter.h"
#include "preview/PreviewForm.h"
#include "widgets/WhlSpin.h"

#include <QAction>
#include <benchmark/benchmark.h>

namespace pellavo {
namespace {

// Pictures are whole macroblocks: 1080 lines are cropped to 1072, as any 1080-line source is.
void BM_PreviewUpdate(benchmark::State& state) {
    const TPicture picture =
        MakeTestPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const TPicture moved = PredictedSource(picture);
    for (auto _ : state) {
        const TPreviewEncoding encoding =
            media::EncodePreview(picture, moved, MpegTemplate, static_cast<int>(state.range(2)));
        benchmark::DoNotOptimize(encoding.Intra.SsimY);
    }
}
BENCHMARK(BM_PreviewUpdate)
    ->ArgNames({"width", "height", "qscale"})
    ->Args({720, 576, 4})
    ->Args({720, 576, 16})
    ->Args({1920, 1072, 4})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The window's own work per request: the document's pair and the compared one.
void BM_PreviewComparePairs(benchmark::State& state) {
    const TPicture picture = MakeTestPicture(720, 576);
    const TPicture moved = PredictedSource(picture);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            media::ComparePairs(picture, moved, FlatTemplate, MpegTemplate, 4, false).Ok);
}
BENCHMARK(BM_PreviewComparePairs)->Unit(benchmark::kMillisecond);

// A cell change with the preview open: the grids, the surfaces and the hand-over of the new
// pair to the preview's worker, which encodes on its own thread meanwhile.
void BM_CellChangeWithPreview(benchmark::State& state) {
    TScriptedPrompter prompter;
    TMainForm form(prompter, QStringList());
    form.show();
    form.Document->ReplacePair(MpegTemplate, QStringLiteral("bench pair"), TAfterReplace::AsBefore);
    form.ExtraPreviewMItem->trigger();
    int step = 0;
    for (auto _ : state) {
        const int cell = 1 + step % 63;
        TWheelSpinEdit* edit = form.IntraGrid->Edit(cell / 8, cell % 8);
        const int value = form.IntraGrid->CellValue(cell / 8, cell % 8);
        edit->SetValue((step / 63) % 2 == 0 ? value + 1 : value - 1);
        ++step;
    }
    benchmark::DoNotOptimize(form.PreviewWindow->Current.Generation);
    form.Document->MarkSaved(); // let the window go without its question
}
BENCHMARK(BM_CellChangeWithPreview)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace pellavo
