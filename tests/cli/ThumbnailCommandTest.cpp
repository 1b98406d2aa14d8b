// pellavo-cli thumbnail: the file manager's picture of a matrix file.
#include "RunCommand.h"
#include "cli/CliCommand.h"
#include "core/TempDir.h"
#include "paint/SurfacePairPicture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <sstream>

namespace pellavo {
namespace {

using pellavo::testing::ReadBytes;
using pellavo::testing::TTempDir;
using pellavo::testing::WriteBytes;

using pellavo::testing::TRun;

// Runs the registered "thumbnail" command in this process; the tests pass the input matrix file,
// the output PNG path and the square's size in pixels.
TRun Thumbnail(const std::vector<std::string>& args) {
    return testing::RunCliCommand("thumbnail", args);
}

// Views the pair's storage as raw bytes, so the file written holds the matrix pair exactly, with
// nothing added before or after.
std::string PairBytes(const TMatrixPair& pair) {
    return {reinterpret_cast<const char*>(pair.data()), pair.size()};
}

// Counts fully opaque pixels in columns [left, left + width) over every row; the strip must lie
// inside the image, so callers pass one half of a square.
int OpaquePixels(const QImage& image, int left, int width) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = left; x < left + width; ++x)
            count += qAlpha(image.pixel(x, y)) == 255;
    return count;
}

// The painters draw text and need the application the command makes for itself.
class ThumbnailCommandTest : public ::testing::Test {
protected:
    // Runs before each test, so RenderSurfacePair, which the tests call directly and not through
    // the command, has the application it needs to draw text.
    void SetUp() override { cli::EnsureGuiApplication(); }
};

TEST_F(ThumbnailCommandTest, WritesBothSurfacesAsTheEditorPaintsThemInASquare) {
    TTempDir dir;
    TMatrixPair pair = MpegTemplate;
    pair[InterOffset + 9] = 0; // drawn as 1, as the grid shows it
    WriteBytes(dir.File("m.xcm"), PairBytes(pair));
    // 32 and 1024 are the smallest and largest sizes accepted, since 31 and 1025 are refused
    // below; 100 lies between them.
    for (const int size : {32, 100, 1024}) {
        SCOPED_TRACE(size);
        const std::string out = dir.File("t" + std::to_string(size) + ".png");
        const TRun run = Thumbnail({dir.File("m.xcm"), out, std::to_string(size)});
        ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
        EXPECT_EQ(run.Out, "");
        // The PNG is read back from disk, so the test checks the file the command wrote and not a
        // picture held in memory.
        QImage written(QString::fromStdString(out), "PNG");
        ASSERT_EQ(written.size(), QSize(size, size));
        // Both pictures are brought into one pixel format before the comparison, since the PNG
        // loader may hand back another format.
        written = written.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        TMatrixPair drawn = pair;
        drawn[InterOffset + 9] = 1;
        // The expected picture is painted from a pair whose entry is 1, so the stored 0 must reach
        // the file drawn as 1.
        EXPECT_EQ(written, RenderSurfacePair(drawn, true, size));
        // Each half must be more than a twentieth opaque. For size 100 that is over 500 of the
        // 5000 pixels in a 50-column half, so both surfaces are drawn.
        EXPECT_GT(OpaquePixels(written, 0, size / 2), size * size / 20);
        EXPECT_GT(OpaquePixels(written, size / 2, size / 2), size * size / 20);
        EXPECT_EQ(qAlpha(written.pixel(0, 0)), 0);
    }
}

// First, two templates must give different pictures. Then one inter entry is changed, and the left
// 64 columns must stay identical while the right 64 differ.
TEST_F(ThumbnailCommandTest, DifferentMatricesGiveDifferentPictures) {
    EXPECT_NE(RenderSurfacePair(FlatTemplate, true, 128),
              RenderSurfacePair(MpegTemplate, true, 128));
    TMatrixPair interChanged = FlatTemplate;
    interChanged[InterOffset + 63] = 200;
    const QImage flat = RenderSurfacePair(FlatTemplate, false, 128);
    const QImage changed = RenderSurfacePair(interChanged, false, 128);
    EXPECT_EQ(flat.copy(0, 0, 64, 128), changed.copy(0, 0, 64, 128));
    EXPECT_NE(flat.copy(64, 0, 64, 128), changed.copy(64, 0, 64, 128));
}

TEST_F(ThumbnailCommandTest, RefusesBadSizesAndArgumentsWithoutWriting) {
    TTempDir dir;
    WriteBytes(dir.File("m.xcm"), PairBytes(FlatTemplate));
    const std::string out = dir.File("t.png");
    // All are refused with the usage code: sizes just outside 32..1024, zero, negative, with a
    // suffix, empty, beyond the range of int, a missing size and an extra argument.
    const std::vector<std::vector<std::string>> cases = {
        {dir.File("m.xcm"), out, "31"},          {dir.File("m.xcm"), out, "1025"},
        {dir.File("m.xcm"), out, "0"},           {dir.File("m.xcm"), out, "-64"},
        {dir.File("m.xcm"), out, "64px"},        {dir.File("m.xcm"), out, ""},
        {dir.File("m.xcm"), out, "99999999999"}, {dir.File("m.xcm"), out},
        {dir.File("m.xcm"), out, "64", "64"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() > 2 ? args[2] : "two arguments");
        const TRun run = Thumbnail(args);
        EXPECT_EQ(run.Code, cli::ExitUsage);
        // rfind(prefix, 0) == 0 holds only when Err begins with the prefix, so usage errors name
        // the subcommand.
        EXPECT_EQ(run.Err.rfind("pellavo-cli thumbnail: ", 0), 0u) << run.Err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(ThumbnailCommandTest, UnreadableInputOrOutputFailsAndKeepsAnOldThumbnail) {
    TTempDir dir;
    // 100 bytes cannot hold a matrix pair, so reading this input must fail.
    WriteBytes(dir.File("short.xcm"), std::string(100, '\x10'));
    WriteBytes(dir.File("m.xcm"), PairBytes(FlatTemplate));
    const std::string out = dir.File("t.png");
    // An existing output holding "old" must outlive every failure, whether the input could not be
    // read or the PNG could not be written.
    WriteBytes(out, "old");
    const struct {
        std::string In, Out, ErrStart;
    } cases[] = {
        {dir.File("missing.xcm"), out, "pellavo-cli: " + dir.File("missing.xcm") + ": "},
        {dir.File("short.xcm"), out, "pellavo-cli: " + dir.File("short.xcm") + ": "},
        {dir.Path.string(), out, "pellavo-cli: " + dir.Path.string() + ": "},
        {dir.File("m.xcm"), dir.File("no/such/folder.png"),
         "pellavo-cli: " + dir.File("no/such/folder.png") + ": cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.In);
        const TRun run = Thumbnail({c.In, c.Out, "64"});
        // Read and write failures give ExitError, a different code from the ExitUsage of bad
        // arguments, and their message starts with the program name and the path.
        EXPECT_EQ(run.Code, cli::ExitError);
        EXPECT_EQ(run.Err.rfind(c.ErrStart, 0), 0u) << run.Err;
        EXPECT_EQ(ReadBytes(out), "old");
    }
}

} // namespace
} // namespace pellavo
