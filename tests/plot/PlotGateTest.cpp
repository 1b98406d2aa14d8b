// The editor's gate to its plot, linked as the editor links it: Qt Charts and Qt's OpenGL
// modules are mapped only once the first plot is made, from the module found beside the program;
// a module that cannot serve says why instead of killing the program.
#include "plot/PlotGate.h"

#include "../core/ProcessTools.h"
#include "../core/TempDir.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pellavo {
namespace {

using testing::Mapped;

std::string ProgramFile() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Runs first: a test that loads the module before it would see it mapped already.
TEST(PlotGateTest, TheFirstPlotLoadsTheModuleWithQtCharts) {
    for (const char* library : {"libpellavo-plot", "libQt6Charts", "libQt6OpenGL"})
        ASSERT_FALSE(Mapped(library)) << library << ": run this test alone or first";
    const TPlotModule& module = ProgramPlotModule();
    ASSERT_NE(module.Factory, nullptr) << module.Error;
    EXPECT_EQ(&ProgramPlotModule(), &module) << "loaded once";
    QWidget window;
    QWidget* plot = module.Factory->NewPlot(&window);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->parent(), &window);
    EXPECT_STREQ(plot->metaObject()->className(), "QChartView");
    module.Factory->ShowFigure(plot, {{{QStringLiteral("a"), {{1, 30}, {2, 35}}}},
                                      {QStringLiteral("kbit"), QStringLiteral("%.0f"), true, 0, 3},
                                      {QStringLiteral("PSNR"), QStringLiteral("%.1f")}});
    for (const char* library : {"libpellavo-plot", "libQt6Charts", "libQt6OpenGL"})
        EXPECT_TRUE(Mapped(library)) << library;
}

TEST(PlotGateTest, TheModuleIsLookedForWhereTheMediaModuleIs) {
    const std::vector<std::string> plot = PlotModuleCandidates("/opt/p/bin/pellavo");
    ASSERT_EQ(plot.size(), 2u);
    EXPECT_EQ(plot[0], "/opt/p/bin/libpellavo-plot.so");
    // The installed place: below the same prefix, the program's private folder.
    EXPECT_EQ(plot[1].rfind("/opt/p/lib/", 0), 0u) << plot[1];
    EXPECT_NE(plot[1].find("/pellavo/libpellavo-plot.so"), std::string::npos) << plot[1];
    EXPECT_EQ(plot[1].find(".."), std::string::npos) << plot[1];
}

// Loads `path` in a child process, so that a load that kills its program fails this test rather
// than ending it. The module's Error ("" when its factory came), or how the child ended.
std::string LoadErrorInChild(const std::string& path) {
    return testing::AnswerInChild([&path] {
        const TPlotModule module = LoadPlotModule(path);
        return module.Factory ? std::string() : module.Error;
    });
}

TEST(PlotGateTest, AModuleThatCannotServeSaysWhy) {
    testing::TTempDir folder;
    const std::string pipe = folder.File("libpellavo-plot.so");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string built = PlotModuleCandidates(ProgramFile()).front();
    const std::string cut = folder.File("cut/libpellavo-plot.so");
    std::filesystem::create_directory(folder.File("cut"));
    testing::WriteBytes(cut, testing::ReadBytes(built).substr(0, 4096));
    const struct {
        std::string Path;
        std::string Reason;
    } cases[] = {
        {"/nonexistent/libpellavo-plot.so",
         "/nonexistent/libpellavo-plot.so: No such file or directory"},
        {pipe, pipe + ": Not a regular file: a named pipe"},
        {folder.Path.string(), folder.Path.string() + ": Is a directory"},
        {cut, cut + ": the file is damaged or cut short: a segment to load ends at byte "},
        {testing::LibcPath(), testing::LibcPath() + " has no pellavo_plot_factory_v1"},
    };
    for (const auto& test : cases) {
        const std::string error = LoadErrorInChild(test.Path);
        EXPECT_EQ(error.rfind(PlotUnavailableText + test.Reason, 0), 0u) << error;
    }
    EXPECT_EQ(LoadErrorInChild(built), "") << "the built module loads";
}

} // namespace
} // namespace pellavo

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
