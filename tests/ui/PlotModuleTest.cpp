// The windows' plots come from the plot module, found beside this program as the editor finds
// its own; copies of this program without a whole module open the windows that show a plot,
// which work on and say why there is none.
#include "PlotTools.h"

#include "../core/TempDir.h"
#include "../media/MediaTestTools.h"
#include "media/MediaGate.h"
#include "plot/PlotGate.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pellavo::testing {
namespace {

TEST(PlotModuleTest, TheWindowsPlotsComeFromTheModuleBesideThisProgram) {
    TRdPlot plot;
    EXPECT_NE(ChartOf(&plot), nullptr) << ProgramPlotModule().Error;
    EXPECT_EQ(plot.objectName(), QStringLiteral("RdPlot"));
}

TEST(PlotModuleTest, WithoutAWholePlotModuleTheWindowsWorkAndSaySo) {
    const std::string built =
        PlotModuleCandidates(std::filesystem::read_symlink("/proc/self/exe")).front();
    const std::string cutShort = ReadBytes(built).substr(0, 4096);
    ASSERT_EQ(cutShort.size(), 4096u);
    // What lies where the copy looks for its module first, and the reason its windows give.
    const struct {
        const char* Name;
        const std::string* Module;
        std::function<std::string(const std::vector<std::string>&)> Reason;
    } cases[] = {
        {"no module", nullptr,
         [](const std::vector<std::string>& candidates) {
             return "libpellavo-plot.so is neither at " + candidates[0] + " nor at " +
                    candidates[1];
         }},
        {"a module cut short", &cutShort,
         [](const std::vector<std::string>& candidates) {
             return candidates[0] + ": the file is damaged or cut short: a segment to load ends ";
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        const TTempDir folder;
        const std::filesystem::path copy = folder.Path / "ui_tests";
        ASSERT_TRUE(PlaceOwnProgramAt(copy));
        // The media module the copy's windows measure with, as this program's.
        std::filesystem::create_symlink(
            media::MediaModuleCandidates(std::filesystem::read_symlink("/proc/self/exe")).front(),
            media::MediaModuleCandidates(copy.string()).front());
        const std::vector<std::string> candidates = PlotModuleCandidates(copy.string());
        if (test.Module)
            WriteBytes(candidates[0], *test.Module);
        const std::string reason = PlotUnavailableText + test.Reason(candidates);
        int status = -1;
        const std::string output = RunCommand(
            std::string(PlotErrorVariable) + "='" + reason + "' timeout 600 '" + copy.string() +
                "' --gtest_also_run_disabled_tests --gtest_filter='PreviewFormTest.DISABLED_"
                "WithoutThePlotModule*:FootageFormTest.DISABLED_WithoutThePlotModule*'",
            &status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << output;
    }
}

} // namespace
} // namespace pellavo::testing
