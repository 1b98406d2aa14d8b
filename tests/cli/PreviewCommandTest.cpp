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

#include <sstream>

namespace pellavo {
namespace {

using pellavo::testing::TTempDir;
using pellavo::testing::WriteBytes;

using pellavo::testing::TRun;

TRun Preview(const std::vector<std::string>& args) {
    return testing::RunCliCommand("preview", args);
}

std::string PairBytes(const TMatrixPair& pair) {
    return {reinterpret_cast<const char*>(pair.data()), pair.size()};
}

// The value printed in the row that starts with `label`, column `column` (0 = the first).
std::string Figure(const std::string& out, const std::string& label, int column) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label, 0) != 0)
            continue;
        std::istringstream values(line.substr(22));
        std::string value;
        for (int i = 0; i <= column; ++i)
            values >> value;
        return value;
    }
    return "(no row " + label + ")";
}

class PreviewCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        cli::EnsureGuiApplication();
        WriteBytes(Dir.File("mpeg.xcm"), PairBytes(MpegTemplate));
        WriteBytes(Dir.File("flat.xcm"), PairBytes(FlatTemplate));
    }
    TTempDir Dir;
};

TEST_F(PreviewCommandTest, PrintsTheFiguresOfBothPairsAndWritesTheDecodedPicture) {
    const std::string decoded = Dir.File("decoded.png");
    const TRun run = Preview({Dir.File("mpeg.xcm"), "--qscale", "7", "--compare",
                              Dir.File("flat.xcm"), "--equal-bits", "-o", decoded});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')), "picture: test picture, 720 x 576");
    const media::TPicture picture = media::MakeTestPicture();
    const media::TPicture moved = media::PredictedSource(picture);
    const media::TPreviewEncoding mpeg = media::EncodePreview(picture, MpegTemplate, 7);
    const media::TPreviewEncoding flat = media::EncodePreview(picture, FlatTemplate, 7);
    const media::TPreviewEncoding equal =
        media::EncodeAtEqualBits(picture, moved, FlatTemplate, mpeg.TotalBits());
    int column = 0;
    for (const media::TPreviewEncoding* encoding : {&mpeg, &flat, &equal}) {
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
    QImage written(QString::fromStdString(decoded), "PNG");
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888),
              ColourImage(media::RgbImageOf(mpeg.DecodedIntra)));
}

TEST_F(PreviewCommandTest, PicturesFromImagesAndVideoFrames) {
    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(Dir.File("cyan.png"))));
    TRun run = Preview({Dir.File("mpeg.xcm"), "--picture", Dir.File("cyan.png")});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    EXPECT_EQ(run.Err, "pellavo-cli: note: " + Dir.File("cyan.png") +
                           ": Cropped to 48 x 32 (a multiple of 16)\n");
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')),
              "picture: " + Dir.File("cyan.png") + ", 48 x 32");

    // A video is both the matrices and the picture here.
    const std::string video = std::string(PELLAVO_TEST_DATA) + "/streams/mpeg2-a.m2v";
    const media::TPictureResult frame = media::ReadVideoPicture(video, 0.1);
    ASSERT_TRUE(frame.Ok) << frame.Error;
    run = Preview({video, "--picture", video + "@0.1", "--qscale", "3"});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')),
              "picture: " + video + " at 0.1 s, " + std::to_string(frame.Picture.Width) + " x " +
                  std::to_string(frame.Picture.Height));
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
         "pellavo-cli: Cannot read the image file " + Dir.File("broken.png") + "\n"},
        {{file, "--picture", Dir.Path.string() + "@1"},
         cli::ExitError,
         "pellavo-cli: Not a regular file: " + Dir.Path.string() + "\n"},
    };
    for (const Case& c : cases) {
        const TRun run = Preview(c.Args);
        EXPECT_EQ(run.Code, c.Code) << c.Args.back();
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, "");
    }
}

} // namespace
} // namespace pellavo
