// pellavo-cli preview: the preview's figures on the command line.
#include "RunCommand.h"
#include "cli/CliCommand.h"
#include "core/TempDir.h"
#include "media/PictureSource.h"
#include "media/PreviewEncoder.h"
#include "media/VideoPicture.h"
#include "paint/PictureImages.h"

#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <random>
#include <sstream>

// How many times libavcodec's MPEG-2 encoder was looked up, once for each encoding the preview
// makes: this definition comes before libavcodec's for the code linked into the test, counts
// the call and hands it on.
static std::atomic<int> EncoderLookups{0};

// RTLD_NEXT finds the next avcodec_find_encoder after this one in lookup order. The function-local
// static resolves it on the first call only, and if it cannot be found the call returns nullptr.
extern "C" const void* avcodec_find_encoder(int codecId) {
    using TFindEncoder = const void* (*)(int);
    static const auto libavcodecFind =
        reinterpret_cast<TFindEncoder>(dlsym(RTLD_NEXT, "avcodec_find_encoder"));
    ++EncoderLookups;
    return libavcodecFind ? libavcodecFind(codecId) : nullptr;
}

namespace pellavo {
namespace {

using pellavo::testing::TTempDir;
using pellavo::testing::WriteBytes;

using pellavo::testing::TRun;

TRun Preview(const std::vector<std::string>& args) {
    return testing::RunCliCommand("preview", args);
}

// The pair's bytes in memory order, the same layout SetUp writes to the .xcm files.
std::string PairBytes(const TMatrixPair& pair) {
    return {reinterpret_cast<const char*>(pair.data()), pair.size()};
}

// The value printed in the row that starts with `label`, column `column` (0 = the first).
std::string Figure(const std::string& out, const std::string& label, int column) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // rfind(label, 0) matches only at position 0, so only rows that start with the label are
        // read.
        if (line.rfind(label, 0) != 0)
            continue;
        // Values are read from character 22 on, past the label field, so words inside the label
        // are never counted as values.
        std::istringstream values(line.substr(22));
        std::string value;
        // Reads column + 1 whitespace-separated values and keeps the last; column 2 reads three
        // values and returns the third.
        for (int i = 0; i <= column; ++i)
            values >> value;
        return value;
    }
    // A missing row gives a readable marker instead of a value, so a failed EXPECT names the label
    // that was not found.
    return "(no row " + label + ")";
}

class PreviewCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        cli::EnsureGuiApplication();
        // Each test starts with two pair files, mpeg.xcm and flat.xcm, made from the two
        // templates.
        WriteBytes(Dir.File("mpeg.xcm"), PairBytes(MpegTemplate));
        WriteBytes(Dir.File("flat.xcm"), PairBytes(FlatTemplate));
    }
    TTempDir Dir;
};

TEST_F(PreviewCommandTest, PrintsTheFiguresOfBothPairsAndWritesTheDecodedPicture) {
    const std::string decoded = Dir.File("decoded.png");
    // The document at q 7 against flat.xcm, with a third column at equal bits, and the decoded
    // picture written as a PNG.
    const TRun run = Preview({Dir.File("mpeg.xcm"), "--qscale", "7", "--compare",
                              Dir.File("flat.xcm"), "--equal-bits", "-o", decoded});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    EXPECT_EQ(run.Err, "");
    // No --picture is given, so the built-in 720 x 576 test picture is used.
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')), "picture: test picture, 720 x 576");
    const TPicture picture = MakeTestPicture();
    const TPicture moved = PredictedSource(picture);
    const TPreviewEncoding mpeg = media::EncodePreview(picture, MpegTemplate, 7);
    const TPreviewEncoding flat = media::EncodePreview(picture, FlatTemplate, 7);
    // The third column is FlatTemplate encoded to match the document's total bits, using the
    // picture and its predicted source.
    const TPreviewEncoding equal =
        media::EncodeAtEqualBits(picture, moved, FlatTemplate, mpeg.TotalBits());
    int column = 0;
    // The columns run in this order: document, comparison, equal bits. Each printed figure must
    // match the encoding made here, PSNR to 2 decimals and SSIM to 4.
    for (const TPreviewEncoding* encoding : {&mpeg, &flat, &equal}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(Figure(run.Out, "intra frame bits", column),
                  std::to_string(encoding->Intra.Bits));
        EXPECT_EQ(Figure(run.Out, "predicted frame bits", column),
                  std::to_string(encoding->Predicted.Bits));
        EXPECT_EQ(Figure(run.Out, "intra PSNR Y (dB)", column),
                  QString::number(encoding->Intra.PsnrY, 'f', 2).toStdString());
        EXPECT_EQ(Figure(run.Out, "predicted SSIM Y", column),
                  QString::number(encoding->Predicted.SsimY, 'f', 4).toStdString());
        ++column;
    }
    EXPECT_NE(run.Out.find("equal bits (q " + std::to_string(equal.QuantiserScale) + ")"),
              std::string::npos);
    // Total bits, and each comparison's difference from the first column in percent, from the
    // printed rows.
    const auto printedTotal = [&run](int column) {
        return std::stoll(Figure(run.Out, "intra frame bits", column)) +
               std::stoll(Figure(run.Out, "predicted frame bits", column));
    };
    EXPECT_EQ(Figure(run.Out, "bits difference", 0), "-");
    for (column = 0; column < 3; ++column) {
        EXPECT_EQ(Figure(run.Out, "total bits", column), std::to_string(printedTotal(column)));
        if (column == 0)
            continue;
        char percent[32];
        // For example, totals of 100000 and 95000 give 100 * -5000 / 100000 = -5.0, printed as
        // "-5.0%".
        std::snprintf(percent, sizeof percent, "%+.1f%%",
                      100.0 * static_cast<double>(printedTotal(column) - printedTotal(0)) /
                          static_cast<double>(printedTotal(0)));
        EXPECT_EQ(Figure(run.Out, "bits difference", column), percent) << column;
    }
    QImage written(QString::fromStdString(decoded), "PNG");
    // The written PNG is the document's decoded intra picture, not the comparison's.
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888),
              ColourImage(media::RgbImageOf(mpeg.DecodedIntra)));
}

TEST_F(PreviewCommandTest, WithoutAComparisonTheDocumentIsEncodedOnce) {
    // The count is reset because the earlier tests' encodings also added to it.
    EncoderLookups = 0;
    const TRun run = Preview({Dir.File("mpeg.xcm"), "--qscale", "6"});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    // One lookup means only the document was encoded.
    EXPECT_EQ(EncoderLookups, 1);
    const TPreviewEncoding mpeg = media::EncodePreview(MakeTestPicture(), MpegTemplate, 6);
    EXPECT_EQ(Figure(run.Out, "intra frame bits", 0), std::to_string(mpeg.Intra.Bits));
    EXPECT_EQ(Figure(run.Out, "predicted frame bits", 0), std::to_string(mpeg.Predicted.Bits));
    EXPECT_EQ(Figure(run.Out, "total bits", 0), std::to_string(mpeg.TotalBits()));
    EXPECT_EQ(Figure(run.Out, "bits difference", 0), "-");
}

TEST_F(PreviewCommandTest, PicturesFromImagesAndVideoFrames) {
    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(Dir.File("cyan.png"))));
    TRun run = Preview({Dir.File("mpeg.xcm"), "--picture", Dir.File("cyan.png")});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    // 50 x 40 is cropped to the largest multiples of 16 that fit, 48 x 32, and a note reports this
    // on stderr.
    EXPECT_EQ(run.Err, "pellavo-cli: note: " + Dir.File("cyan.png") +
                           ": Cropped to 48 x 32 (a multiple of 16)\n");
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')),
              "picture: " + Dir.File("cyan.png") + ", 48 x 32");

    // A video is both the matrices and the picture here.
    const std::string video = std::string(PELLAVO_TEST_DATA) + "/streams/mpeg2-a.m2v";
    // The frame is read directly to get the width and height the heading must show.
    const TPictureResult frame = media::ReadVideoPicture(video, 0.1);
    ASSERT_TRUE(frame.Ok) << frame.Error;
    // The same video supplies the matrices and the picture.
    run = Preview({video, "--picture", video + "@0.1", "--qscale", "3"});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')),
              // Two frames, 25 a second: the one at 0.1 s is the second, its last, at 0.04 s.
              "picture: " + video + " at 0.04 s, " + std::to_string(frame.Picture.Width) + " x " +
                  std::to_string(frame.Picture.Height));

    // Past its end: the last frame, with its own time and a note.
    run = Preview({video, "--picture", video + "@1e15"});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    const TPictureResult last = media::ReadVideoPicture(video, 1e15);
    ASSERT_TRUE(last.Ok) << last.Error;
    // The time is formatted with the default stream formatting, and it must appear in that form in
    // the heading and in the note.
    std::ostringstream lastTime;
    lastTime << last.FrameSeconds;
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')),
              "picture: " + video + " at " + lastTime.str() + " s, 64 x 64");
    EXPECT_NE(run.Err.find("pellavo-cli: note: " + video + " at " + lastTime.str() +
                           " s: The video ends before 1000000000000000 s; its last frame, at " +
                           lastTime.str() + " s, is shown\n"),
              std::string::npos)
        << run.Err;
    // Even the last frame is encoded: the intra frame still spends bits.
    EXPECT_NE(Figure(run.Out, "intra frame bits", 0), "0");
}

TEST_F(PreviewCommandTest, RefusesBadArgumentsAndUnreadablePictures) {
    const std::string file = Dir.File("mpeg.xcm");
    WriteBytes(Dir.File("broken.png"), "no picture");
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Err;
    };
    const std::string hint = "Try 'pellavo-cli preview --help'.\n";
    // Usage errors end with the help hint and give ExitUsage; a picture that cannot be read gives
    // ExitError and has no hint.
    const Case cases[] = {
        {{file, "--qscale", "0"},
         cli::ExitUsage,
         "pellavo-cli preview: --qscale takes 1 to 31, not '0'\n" + hint},
        {{file, "--qscale", "32"},
         cli::ExitUsage,
         "pellavo-cli preview: --qscale takes 1 to 31, not '32'\n" + hint},
        {{file, "--picture", "clip.mp4@soon"},
         cli::ExitUsage,
         "pellavo-cli preview: --picture takes IMAGE or VIDEO@SECONDS, not 'clip.mp4@soon'\n" +
             hint},
        {{file, "--equal-bits"},
         cli::ExitUsage,
         "pellavo-cli preview: --equal-bits needs --compare FILE\n" + hint},
        {{file, "--picture", Dir.File("broken.png")},
         cli::ExitError,
         "pellavo-cli: Cannot read the image file " + Dir.File("broken.png") +
             ": Unsupported image format\n"},
        {{file, "--picture", Dir.Path.string() + "@1"},
         cli::ExitError,
         "pellavo-cli: " + Dir.Path.string() + ": Is a directory\n"},
        {{file, "--picture", Dir.File("missing.png")},
         cli::ExitError,
         "pellavo-cli: " + Dir.File("missing.png") + ": No such file or directory\n"},
        {{file, "--picture", Dir.Path.string()},
         cli::ExitError,
         "pellavo-cli: " + Dir.Path.string() + ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        const TRun run = Preview(c.Args);
        // The last argument is streamed to identify which case failed.
        EXPECT_EQ(run.Code, c.Code) << c.Args.back();
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, "");
    }
}

// A pair that holds 0s, as 128 random bytes may: encoded as an encoder file gives it, with notes.
TEST_F(PreviewCommandTest, PairsHoldingZerosAreEncodedWithANote) {
    TMatrixPair pair{};
    // A fixed seed makes the same bytes every run, so the expected note can name an exact count of
    // zero cells.
    std::mt19937 random(18);
    for (std::uint8_t& value : pair)
        value = static_cast<std::uint8_t>(random() % 256);
    // Three cells are forced to 0: the intra DC entry, intra index 9 and the last inter entry.
    pair[IntraOffset] = 0;
    pair[IntraOffset + 9] = 0;
    pair[InterOffset + 63] = 0;
    WriteBytes(Dir.File("random.xcm"), PairBytes(pair));
    // The pair the encoder is expected to get: each 0 raised to 1, then the intra DC set to 8, as
    // the two notes describe.
    TMatrixPair given = pair;
    for (std::uint8_t& value : given)
        value = value == 0 ? 1 : value;
    given[IntraOffset] = 8;
    const TRun run = Preview({Dir.File("random.xcm")});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    // The run gives no --qscale, and its figures must match an encoding at scale 4.
    const TPreviewEncoding expected = media::EncodePreview(MakeTestPicture(), given, 4);
    EXPECT_EQ(Figure(run.Out, "intra frame bits", 0), std::to_string(expected.Intra.Bits));
    EXPECT_EQ(Figure(run.Out, "predicted frame bits", 0), std::to_string(expected.Predicted.Bits));
    const std::string note = "pellavo-cli: note: " + Dir.File("random.xcm") + ": ";
    EXPECT_EQ(run.Err, note +
                           "the pair holds 0 in 3 cells, which the encoder is given as 1, as the "
                           "encoder files give it\n" +
                           note +
                           "the intra DC entry 0 is given as 8: MPEG-2 codes the intra DC apart "
                           "from the matrix\n");
}

// Headings as wide as long file names need, and a note where equal bits are out of reach.
TEST_F(PreviewCommandTest, LongNamesKeepTheirColumnsAndEqualBitsOutOfRangeAreNoted) {
    TMatrixPair coarsest{};
    // Every entry is 255 except the intra DC, so at q 31 the document spends as few bits as any
    // pair can.
    coarsest.fill(255);
    coarsest[IntraOffset] = IntraDcValue;
    const std::string document = Dir.File("a-document-with-a-rather-long-name.xcm");
    const std::string compared = Dir.File("a-comparison-with-an-even-longer-name.xcm");
    WriteBytes(document, PairBytes(coarsest));
    WriteBytes(compared, PairBytes(FlatTemplate));
    const TRun run = Preview({document, "--compare", compared, "--equal-bits", "--qscale", "31"});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    std::istringstream lines(run.Out);
    std::string heading;
    // The first line is the picture; the second holds the column headings.
    std::getline(lines, heading);
    std::getline(lines, heading);
    // Split where two or more blanks are.
    std::vector<std::string> headings;
    // The heading is split on runs of two or more blanks, so "(q 31)" stays with its name. The
    // loop stops when no double blank is left after the last heading.
    for (std::size_t at = heading.find_first_not_of(' '); at != std::string::npos;) {
        const std::size_t end = heading.find("  ", at);
        headings.push_back(heading.substr(at, end - at));
        at = end == std::string::npos ? end : heading.find_first_not_of(' ', end);
    }
    EXPECT_EQ(headings, (std::vector<std::string>{document + " (q 31)", compared + " (q 31)",
                                                  "equal bits (q 31)"}));
    const std::int64_t documentBits = std::stoll(Figure(run.Out, "total bits", 0));
    const std::int64_t equalBits = std::stoll(Figure(run.Out, "total bits", 2));
    // Even at q 31, the flat pair spends more bits than the document's pair.
    ASSERT_GT(equalBits, documentBits);
    char percent[32];
    // For example, 1000 and 1234 bits give 23.4, printed with a space as "23.4 %".
    std::snprintf(percent, sizeof percent, "%.1f %%",
                  100.0 * static_cast<double>(equalBits - documentBits) /
                      static_cast<double>(documentBits));
    // The closest scale is taken as the two characters after "equal bits (q " in the third
    // heading, here 31.
    EXPECT_EQ(run.Err, "pellavo-cli: note: Equal bits are out of the scale range: no scale up to "
                       "q 31 spends as few bits as the document's pair; the closest, q " +
                           headings[2].substr(std::string("equal bits (q ").size(), 2) +
                           ", spends " + std::string(percent) + " more\n");
}

} // namespace
} // namespace pellavo
