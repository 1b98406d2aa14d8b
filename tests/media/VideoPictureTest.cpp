#include "media/VideoPicture.h"
#include "MediaTestTools.h"

#include <gtest/gtest.h>

namespace pellavo::media {
namespace {

using pellavo::testing::RunCommand;
using pellavo::testing::TTempDir;

class VideoPictureTest : public ::testing::Test {
protected:
    // Two seconds of ffmpeg's moving test pattern, 25 frames a second.
    std::string MakeVideo(const std::string& name, const std::string& size) {
        const std::string path = Dir.File(name);
        int status = -1;
        const std::string output =
            RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size +
                           ":rate=25:duration=2 -c:v mpeg4 -q:v 2 -g 12 '" + path + "'",
                       &status);
        EXPECT_EQ(status, 0) << output;
        return path;
    }

    // The frame ffmpeg itself shows at `seconds`, as raw 4:2:0 luma.
    std::string FfmpegLuma(const std::string& path, double seconds, int width, int height) {
        const std::string raw = Dir.File("frame.yuv");
        RunCommand("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i '" + path +
                   "' -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + raw + "'");
        return pellavo::testing::ReadBytes(raw).substr(0, static_cast<std::size_t>(width) * height);
    }

    TTempDir Dir;
};

TEST_F(VideoPictureTest, FrameAtATimeIsTheOneFfmpegShows) {
    const std::string path = MakeVideo("clip.mp4", "96x64");
    const TVideoInfo info = ProbeVideo(path);
    ASSERT_TRUE(info.Ok) << info.Error;
    EXPECT_NEAR(info.DurationSeconds, 2.0, 0.05);
    EXPECT_EQ(info.Width, 96);
    EXPECT_EQ(info.Height, 64);
    for (const double seconds : {0.0, 0.52, 1.0, 1.96}) {
        const TPictureResult result = ReadVideoPicture(path, seconds);
        ASSERT_TRUE(result.Ok) << result.Error;
        EXPECT_EQ(result.Note, "");
        const std::string luma(result.Picture.Y.begin(), result.Picture.Y.end());
        EXPECT_EQ(luma, FfmpegLuma(path, seconds, 96, 64)) << seconds << " s";
    }
    // After the end: the last frame.
    const TPictureResult late = ReadVideoPicture(path, 60);
    ASSERT_TRUE(late.Ok) << late.Error;
    EXPECT_EQ(late.Picture.Y, ReadVideoPicture(path, 1.96).Picture.Y);
}

TEST_F(VideoPictureTest, OddSizedFramesAreCropped) {
    const TPictureResult result = ReadVideoPicture(MakeVideo("odd.mkv", "100x60"), 0.5);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Note, "Cropped to 96 x 48 (a multiple of 16)");
    EXPECT_EQ(result.Picture.Width, 96);
    EXPECT_EQ(result.Picture.Height, 48);
}

TEST_F(VideoPictureTest, FilesWithoutPicturesAreRefused) {
    const std::string audio = Dir.File("tone.wav");
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=duration=0.2 '" + audio + "'");
    const std::string text = Dir.File("notes.txt");
    pellavo::testing::WriteBytes(text, "no video here\n");
    const std::string tiny = Dir.File("tiny.mp4");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=8x8:rate=25:duration=0.2 '" + tiny +
               "'");
    struct Case {
        std::string Path, Error;
    };
    for (const Case& c : {
             Case{audio, "The file has no video stream: " + audio},
             Case{text, "Cannot open " + text + ": Invalid data found when processing input"},
             Case{Dir.Path.string(), "Not a regular file: " + Dir.Path.string()},
             Case{Dir.File("missing.mp4"), "Not a regular file: " + Dir.File("missing.mp4")},
             Case{tiny, "The picture is 8 x 8 pixels; the preview needs at least 16 x 16"},
         }) {
        const TPictureResult result = ReadVideoPicture(c.Path, 0);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Error, c.Error);
    }
}

} // namespace
} // namespace pellavo::media
