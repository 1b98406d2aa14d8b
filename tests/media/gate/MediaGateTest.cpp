// The editor's gate to the media layer, linked as the editor links it: no FFmpeg library is
// mapped before the first media call, which loads the module and answers as the media layer
// does; a module that cannot be loaded gives every call its reason instead of a crash.
#include "media/MediaGate.h"

#include "media/AnyPairFile.h"

#include "core/rd/PairDesign.h"

#include "../../core/ProcessTools.h"
#include "../../core/TempDir.h"
#include "../MediaTestTools.h"
#include "core/model/Matrix.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace pellavo::media {
namespace {

using testing::Mapped;

std::string Fixture(const std::string& name) {
    return std::string(PELLAVO_TEST_DATA) + "/streams/" + name;
}

// The luma PSNR of two pictures, computed here from its definition.
double IndependentLumaPsnr(const TPicture& a, const TPicture& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.Y.size(); ++i) {
        const double difference = double(a.Y[i]) - double(b.Y[i]);
        squares += difference * difference;
    }
    return 10 * std::log10(255.0 * 255.0 / (squares / double(a.Y.size())));
}

// The preview's comparison of two pairs at one scale, each encoded by `layer`.
TPairComparison CompareThrough(const TMediaLayerV1& layer, const TPicture& picture,
                               const TMatrixPair& document, const TMatrixPair& compared,
                               int scale) {
    const TPicture predicted = PredictedSource(picture);
    const TComparisonEncoder encoder{
        [&] { return layer.EncodePreview(picture, predicted, compared, scale, {}); }, {}};
    return ComparePairs(layer.EncodePreview(picture, predicted, document, scale, {}), encoder,
                        false);
}

// Runs first: a test that loads the module before it would see it mapped already.
TEST(MediaGateTest, TheFirstCallLoadsTheModuleAndAnswersAsTheMediaLayer) {
    ASSERT_FALSE(Mapped("libpellavo-media")) << "run this test alone or first";
    EXPECT_FALSE(Mapped("libavcodec"));
    EXPECT_FALSE(Mapped("libavformat"));

    const TImportedPair imported = ReadPairFromAnyFileOrVideo(Fixture("mpeg2-a.m2v"));
    ASSERT_TRUE(imported.Ok) << imported.Error;
    EXPECT_EQ(imported.Format, "video (mpeg2video)");
    for (std::size_t i = 0; i < 64; ++i) { // the fixture's pair: intra 10..73, inter 80..143
        EXPECT_EQ(imported.Pair[i], 10 + i);
        EXPECT_EQ(imported.Pair[64 + i], 80 + i);
    }
    EXPECT_TRUE(Mapped("libpellavo-media"));
    EXPECT_TRUE(Mapped("libavcodec"));

    const TPictureResult source = MediaLayer().LoadSourcePicture({}, {});
    ASSERT_TRUE(source.Ok) << source.Error;
    const TPairComparison comparison =
        CompareThrough(MediaLayer(), source.Picture, MpegTemplate, FlatTemplate, 6);
    ASSERT_TRUE(comparison.Ok) << comparison.Error;
    EXPECT_EQ(comparison.Document.QuantiserScale, 6);
    EXPECT_GT(comparison.Document.Intra.Bits, 0);
    EXPECT_NE(comparison.Document.Intra.Bits, comparison.Comparison.Intra.Bits);
    EXPECT_FALSE(comparison.HasEqualBits);
    EXPECT_NEAR(comparison.Document.Intra.PsnrY,
                IndependentLumaPsnr(source.Picture, comparison.Document.DecodedIntra), 1e-9);
}

TEST(MediaGateTest, TheModuleIsLookedForBesideTheExecutableThenInstalledBesideIt) {
    const std::vector<std::string> candidates = MediaModuleCandidates("/opt/p/bin/pellavo");
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], "/opt/p/bin/libpellavo-media.so");
    // The installed place: below the same prefix, a private folder of the program's own.
    EXPECT_EQ(candidates[1].rfind("/opt/p/lib", 0), 0u) << candidates[1];
    EXPECT_NE(candidates[1].find("/pellavo/libpellavo-media.so"), std::string::npos)
        << candidates[1];
    EXPECT_EQ(candidates[1].find(".."), std::string::npos) << candidates[1];
}

// Loads `path` while a watchdog opens a named pipe's other end after a while, so that a loader
// blocked on the pipe comes back, and the test fails, instead of hanging.
TMediaModule LoadWatched(const std::string& path) {
    std::promise<void> loaded;
    std::thread watchdog([&path, finished = loaded.get_future()] {
        if (finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return;
        ADD_FAILURE() << "the loader blocked on " << path;
        if (const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
            ::close(writer);
    });
    TMediaModule module = LoadMediaModule(path);
    loaded.set_value();
    watchdog.join();
    return module;
}

TEST(MediaGateTest, AModuleThatCannotServeSaysWhy) {
    testing::TTempDir folder;
    const std::string pipe = folder.File("libpellavo-media.so");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string Path;
        std::string Reason;
    } cases[] = {
        {"/nonexistent/libpellavo-media.so", "No such file or directory"},
        {pipe, pipe + ": Not a regular file: a named pipe"},
        {folder.Path.string(), folder.Path.string() + ": Is a directory"},
        {Fixture("mpeg2-a.m2v"), Fixture("mpeg2-a.m2v")}, // no library at all
        {testing::LibcPath(), " has no table of media calls"},
        {PELLAVO_STALE_MODULE,
         std::string(" has no table of media calls of this program's version (no ") +
             MediaLayerEntry + "): it is no media module, or one built for another version"},
    };
    for (const auto& test : cases) {
        const TMediaModule module = LoadWatched(test.Path);
        EXPECT_EQ(module.Layer, nullptr) << test.Path;
        EXPECT_EQ(module.Error.rfind(MediaUnavailableText, 0), 0u) << module.Error;
        EXPECT_NE(module.Error.find(test.Reason), std::string::npos) << module.Error;
    }
    EXPECT_FALSE(Mapped("media_gate_stale_module")); // a refused module is let go again
}

// The module this program finds, as the editor finds its own: beside it in the build folder.
std::string BuiltModule() {
    return MediaModuleCandidates(std::filesystem::read_symlink("/proc/self/exe")).front();
}

std::string BytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads `path` in a child process, so that a load that kills its program fails this test rather
// than ending it. The module's Error ("" when its table came), or how the child ended.
std::string LoadErrorInChild(const std::string& path) {
    return testing::AnswerInChild([&path] {
        const TMediaModule module = LoadMediaModule(path);
        return module.Layer ? std::string() : module.Error;
    });
}

// A module cut short by a failed copy or a full disk is mapped past the end of its file, which
// kills the program (SIGBUS) as soon as a page there is touched: it is refused before it is loaded.
TEST(MediaGateTest, ADamagedModuleIsRefusedBeforeItIsLoaded) {
    const std::string module = BytesOf(BuiltModule());
    ASSERT_GT(module.size(), 200u * 1024u);
    testing::TTempDir folder;
    const std::string damaged = folder.File("libpellavo-media.so");
    const std::string cutShort = "the file is damaged or cut short: ";
    const struct {
        const char* Name;
        std::string Bytes;
        std::string Reason;
    } cases[] = {
        {"cut to 4 kB", module.substr(0, 4096), cutShort + "a segment to load ends at byte "},
        {"cut to 200 kB", module.substr(0, 200 * 1024),
         cutShort + "a segment to load ends at byte "},
        {"one byte short", module.substr(0, module.size() - 1),
         cutShort + "its section headers end at byte " + std::to_string(module.size()) +
             ", the file has " + std::to_string(module.size() - 1) + " bytes"},
        {"cut inside its ELF header", module.substr(0, 40), "not a shared library (no ELF header)"},
        {"no library at all", std::string(8192, 'x'), "not a shared library (no ELF header)"},
        {"of another machine",
         module.substr(0, EI_CLASS) + char(ELFCLASS32) + module.substr(EI_CLASS + 1),
         "built for another kind of machine than this program"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << test.Bytes;
        const std::string error = LoadErrorInChild(damaged);
        EXPECT_EQ(error.rfind(std::string(MediaUnavailableText) + damaged + ": " + test.Reason, 0),
                  0u)
            << error;
    }
    // The whole module, copied to the same place, loads.
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << module;
    EXPECT_EQ(LoadErrorInChild(damaged), "");
}

// Each kind of result the windows get when the module is missing.
TEST(MediaGateTest, WithoutTheModuleResultsCarryItsErrorAndTheRestAreEmpty) {
    const std::string error = std::string(MediaUnavailableText) + "no such module";
    const TMediaStandIn missing(error);
    const TVideoInfo info = missing.ProbeVideo("clip.mp4");
    EXPECT_FALSE(info.Ok);
    EXPECT_EQ(info.Error, error);
    const TStreamScanResult scan = missing.ExtractStreamMatrices("clip.mp4", false, 64);
    EXPECT_FALSE(scan.Ok);
    EXPECT_EQ(scan.Error, error);
    const std::unique_ptr<TVideoFile> video = missing.OpenVideoFile("clip.mp4");
    ASSERT_NE(video, nullptr);
    EXPECT_FALSE(video->Info().Ok);
    EXPECT_EQ(video->Info().Error, error);
    const TPictureResult frame = video->PictureAt(1.0);
    EXPECT_FALSE(frame.Ok);
    EXPECT_EQ(frame.Error, error);
    const TPictureResult picture = missing.LoadSourcePicture({}, {});
    EXPECT_FALSE(picture.Ok);
    EXPECT_EQ(picture.Error, error);
    const TPairComparison comparison =
        CompareThrough(missing, MakeTestPicture(32, 32), MpegTemplate, FlatTemplate, 4);
    EXPECT_FALSE(comparison.Ok);
    EXPECT_EQ(comparison.Error, error);
    const TClip clip = missing.ReadClip("clip.mp4", std::nullopt, 4);
    EXPECT_FALSE(clip.Ok);
    EXPECT_EQ(clip.Error, error);
    EXPECT_EQ(missing.CheckEncode(TClipSettings{}).Error, error);
    // The design itself is the core's: its first measurement fails with the module's error.
    const TDesignResult design =
        DesignPair(MeasureFramesOf(missing), std::vector<TPicture>(4, BlankPicture(16, 16)),
                   {{"MPEG", MpegTemplate}}, 0, std::nullopt, TDesignSettings{});
    EXPECT_FALSE(design.Ok);
    EXPECT_EQ(design.Error, error);

    EXPECT_TRUE(missing.IntraCurve({}, MpegTemplate, {1, 2}, {}).Points.empty());
    EXPECT_EQ(missing.RgbImageOf({}).Width, 0);
}

// Run by the next test in a copy of this program that has no module beside it.
TEST(MediaGateTest, DISABLED_AloneWithoutItsModule) {
    const TVideoInfo info = MediaLayer().ProbeVideo(Fixture("mpeg2-a.m2v"));
    EXPECT_FALSE(info.Ok);
    EXPECT_EQ(info.Error.rfind(MediaUnavailableText, 0), 0u) << info.Error;
    EXPECT_NE(info.Error.find("libpellavo-media.so is neither at "), std::string::npos)
        << info.Error;
    // A matrix file is still read, without the module; a video file says why it is not.
    testing::TTempDir folder;
    const std::string pairFile = folder.File("pair.xcm");
    std::ofstream(pairFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(FlatTemplate.data()), FlatTemplate.size());
    const TImportedPair matrices = ReadPairFromAnyFileOrVideo(pairFile);
    EXPECT_TRUE(matrices.Ok) << matrices.Error;
    EXPECT_EQ(matrices.Pair, FlatTemplate);
    const TImportedPair video = ReadPairFromAnyFileOrVideo(Fixture("mpeg2-a.m2v"));
    EXPECT_FALSE(video.Ok);
    EXPECT_NE(video.Error.find(MediaUnavailableText), std::string::npos) << video.Error;
    EXPECT_FALSE(Mapped("libavcodec"));
}

// Run by the next test in a copy of this program with a named pipe where its module belongs.
TEST(MediaGateTest, DISABLED_AloneWithAPipeForItsModule) {
    const std::string pipe =
        MediaModuleCandidates(std::filesystem::read_symlink("/proc/self/exe")).front();
    const TVideoInfo info = MediaLayer().ProbeVideo(Fixture("mpeg2-a.m2v"));
    EXPECT_FALSE(info.Ok);
    EXPECT_EQ(info.Error,
              std::string(MediaUnavailableText) + pipe + ": Not a regular file: a named pipe");
}

// Run by the next test in a copy of this program whose module is cut short.
TEST(MediaGateTest, DISABLED_AloneWithADamagedModule) {
    const TVideoInfo info = MediaLayer().ProbeVideo(Fixture("mpeg2-a.m2v"));
    EXPECT_FALSE(info.Ok);
    EXPECT_EQ(info.Error.rfind(std::string(MediaUnavailableText) + BuiltModule() +
                                   ": the file is damaged or cut short: ",
                               0),
              0u)
        << info.Error;
    EXPECT_FALSE(Mapped("libavcodec"));
}

// Runs `test` (one of the disabled ones above) in a copy of this program in `folder`; a
// program that hangs is stopped after a minute.
void RunInCopy(const testing::TTempDir& folder, const std::string& test) {
    const std::string copy = folder.File("pellavo-alone");
    std::filesystem::copy_file("/proc/self/exe", copy);
    int status = -1;
    const std::string output = testing::RunCommand(
        "timeout 60 '" + copy + "' --gtest_also_run_disabled_tests --gtest_filter=MediaGateTest." +
            test,
        &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

TEST(MediaGateTest, AProgramWithoutItsModuleRunsAndSaysSo) {
    testing::TTempDir folder;
    RunInCopy(folder, "DISABLED_AloneWithoutItsModule");
}

// The editor's F3 on such a program: the first media call comes back with the reason at once.
TEST(MediaGateTest, AProgramWithANamedPipeForItsModuleSaysSoWithoutWaiting) {
    testing::TTempDir folder;
    ASSERT_EQ(::mkfifo(folder.File("libpellavo-media.so").c_str(), 0600), 0);
    RunInCopy(folder, "DISABLED_AloneWithAPipeForItsModule");
}

// The editor's F3 with a module cut short by a failed copy: the reason, instead of SIGBUS.
TEST(MediaGateTest, AProgramWithADamagedModuleSaysSoWithoutCrashing) {
    testing::TTempDir folder;
    std::ofstream(folder.File("libpellavo-media.so"), std::ios::binary)
        << BytesOf(BuiltModule()).substr(0, 200 * 1024);
    RunInCopy(folder, "DISABLED_AloneWithADamagedModule");
}

} // namespace
} // namespace pellavo::media
