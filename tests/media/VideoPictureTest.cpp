/*
 * Checks the media layer's pictures against frames that ffmpeg decodes itself, using clips made at
 * run time in a temporary folder. The fixture builds clips from ffmpeg's lavfi test sources. It
 * fetches reference luma either at a time (-ss) or by frame number (the select filter). The tests
 * compare ProbeVideo, ReadVideoPicture and a TVideoFile held open against those references. They
 * also cover times past the end, several streams, odd sizes and inputs without pictures. Only the
 * Y plane is ever compared.
 */
#include "media/VideoPicture.h"
#include "MediaTestTools.h"

#include <gtest/gtest.h>

namespace pellavo::media {
namespace {

using pellavo::testing::RunCommand;
using pellavo::testing::TTempDir;

// Dir is a member, so each test gets a folder of its own.
class VideoPictureTest : public ::testing::Test {
protected:
    // Two seconds of ffmpeg's moving test pattern, 25 frames a second.
    std::string MakeVideo(const std::string& name, const std::string& size) {
        const std::string path = Dir.File(name);
        int status = -1;
        // At 25 frames a second, 2 s is 50 frames, numbered 0..49; the last starts at 1.96 s. The
        // -g 12 option puts a key frame every 12 frames.
        const std::string output =
            RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size +
                           ":rate=25:duration=2 -c:v mpeg4 -q:v 2 -g 12 '" + path + "'",
                       &status);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. A failed encode is reported, but the path is still returned.
        EXPECT_EQ(status, 0) << output;
        return path;
    }

    // The frame ffmpeg itself shows at `seconds`, as raw 4:2:0 luma.
    std::string FfmpegLuma(const std::string& path, double seconds, int width, int height) {
        const std::string raw = Dir.File("frame.yuv");
        // Both helpers overwrite the same frame.yuv. Their exit status is not checked, so a failed
        // extraction shows up as a mismatch in the comparison.
        RunCommand("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i '" + path +
                   "' -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + raw + "'");
        // yuv420p stores the full Y plane first, so the first width * height bytes are the luma.
        // For 96 x 64 that is 6144 bytes.
        return pellavo::testing::ReadBytes(raw).substr(0, static_cast<std::size_t>(width) * height);
    }

    // Frame number `frame` of the file as ffmpeg decodes it, as raw 4:2:0 luma.
    std::string FfmpegFrameLuma(const std::string& path, int frame, std::size_t lumaSize) {
        const std::string raw = Dir.File("frame.yuv");
        // select=eq(n,N) passes only frame N. The comma is escaped, because unescaped it would
        // separate filters in the graph.
        RunCommand("ffmpeg -v error -y -i '" + path + "' -vf 'select=eq(n\\," +
                   std::to_string(frame) + ")' -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + raw +
                   "'");
        return pellavo::testing::ReadBytes(raw).substr(0, lumaSize);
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
    // 0.52 s is exactly frame 13, and 1.96 s is the start of the last frame.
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
    // 60 s is past the 2 s clip and must give the same Y plane as the last frame.
    EXPECT_EQ(late.Picture.Y, ReadVideoPicture(path, 1.96).Picture.Y);
}

// The frame shown at a time is the last one that starts at or before it, in every container,
// also where the stream is one group of pictures (no key frame to seek to) or ends before the
// time. Compared with frame number N as ffmpeg decodes it, N counted here from 25 frames a second.
// A file held open gives each time's frame as ffmpeg shows it, whatever was read before: later,
// earlier, the start again, past the end; an elementary stream, which is never seeked in, too.
TEST_F(VideoPictureTest, AFileHeldOpenGivesEachTimesFrameInAnyOrder) {
    const std::string clip = MakeVideo("clip.mp4", "96x64");
    const std::string elementary = Dir.File("clip.m4v");
    int status = -1;
    const std::string made =
        RunCommand("ffmpeg -v error -y -i '" + clip + "' -c copy '" + elementary + "'", &status);
    ASSERT_EQ(status, 0) << made;
    for (const std::string& path : {clip, elementary}) {
        const std::unique_ptr<TVideoFile> file = OpenVideoFile(path);
        ASSERT_TRUE(file->Info().Ok) << file->Info().Error;
        EXPECT_EQ(file->Info().DurationSeconds, ProbeVideo(path).DurationSeconds);
        // The order goes later, earlier, the start, the end, the start again, past the end, then
        // 1.0 s again. Each read must give its frame no matter what was read before.
        for (const double seconds : {1.0, 0.52, 0.0, 1.96, 0.0, 3.0, 1.0}) {
            const TPictureResult held = file->PictureAt(seconds);
            ASSERT_TRUE(held.Ok) << held.Error;
            const std::string luma(held.Picture.Y.begin(), held.Picture.Y.end());
            // Times past the end are clamped to 1.96 s, the last frame; for example, 3.0 is
            // compared with ffmpeg's frame at 1.96.
            EXPECT_EQ(luma, FfmpegLuma(path, std::min(seconds, 1.96), 96, 64))
                << path << " at " << seconds << " s";
            // A fresh, separate read gives the FrameSeconds and Note that the held file must match
            // exactly.
            const TPictureResult fresh = ReadVideoPicture(path, seconds);
            EXPECT_EQ(held.FrameSeconds, fresh.FrameSeconds) << seconds << " s";
            EXPECT_EQ(held.Note, fresh.Note) << seconds << " s";
        }
    }
    // A missing file still yields an object; both its Info and its PictureAt carry the same error
    // that ProbeVideo gives.
    const std::unique_ptr<TVideoFile> missing = OpenVideoFile(Dir.File("missing.mp4"));
    EXPECT_FALSE(missing->Info().Ok);
    EXPECT_EQ(missing->PictureAt(0).Error, missing->Info().Error);
    EXPECT_EQ(missing->Info().Error, ProbeVideo(Dir.File("missing.mp4")).Error);
}

TEST_F(VideoPictureTest, FrameShownAtATimeInEveryContainer) {
    struct TVideo {
        std::string Name, Options;
    };
    const TVideo videos[] = {
        {"clip.mp4", "-c:v mpeg4 -q:v 2 -g 12"},
        {"clip.mkv", "-c:v libx264 -g 12 -bf 2"},
        {"one-gop.mpg", "-c:v mpeg2video -q:v 2 -g 1000"},
        {"one-gop.ts", "-c:v mpeg2video -q:v 2 -g 1000"},
        {"elementary.m2v", "-c:v mpeg2video -q:v 2 -g 12"}, // frames without times
    };
    struct TTime {
        double Seconds;
        int Frame;
        std::string Note;
    };
    // The 1e15 case expects the time written out in full, with no exponent, in the note.
    const TTime times[] = {
        {0, 0, ""},
        {0.5, 12, ""}, // between frames 12 (0.48 s) and 13 (0.52 s)
        {1.0, 25, ""},
        {1.99, 49, ""},
        {60, 49, "The video ends before 60 s; its last frame, at 1.96 s, is shown"},
        {1e15, 49, "The video ends before 1000000000000000 s; its last frame, at 1.96 s, is shown"},
    };
    for (const TVideo& video : videos) {
        const std::string path = Dir.File(video.Name);
        int status = -1;
        const std::string made =
            RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25:duration=2 " +
                           video.Options + " '" + path + "'",
                       &status);
        ASSERT_EQ(status, 0) << made;
        for (const TTime& time : times) {
            SCOPED_TRACE(video.Name + " at " + std::to_string(time.Seconds) + " s");
            const TPictureResult result = ReadVideoPicture(path, time.Seconds);
            ASSERT_TRUE(result.Ok) << result.Error;
            EXPECT_EQ(result.Note, time.Note);
            // For example, frame 25 must report 1.0 s, and frame 49 must report 1.96 s.
            EXPECT_NEAR(result.FrameSeconds, time.Frame / 25.0, 1e-6);
            const std::string luma(result.Picture.Y.begin(), result.Picture.Y.end());
            // 96 * 64 is 6144 luma bytes.
            EXPECT_EQ(luma, FfmpegFrameLuma(path, time.Frame, 96 * 64));
        }
    }
}

TEST_F(VideoPictureTest, AFileOfSeveralVideoStreamsSaysWhichWasShown) {
    const std::string path = Dir.File("two.mkv");
    int status = -1;
    const std::string made = RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25:duration=0.4 -f lavfi -i "
        "testsrc=size=64x48:rate=25:duration=0.4 -map 0 -map 1 -c:v mpeg2video '" +
            path + "'",
        &status);
    ASSERT_EQ(status, 0) << made;
    // Stream 0 is 96 x 64 and stream 1 is 64 x 48. A width of 96 shows that stream 0 was decoded.
    const TPictureResult result = ReadVideoPicture(path, 0.2);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Picture.Width, 96);
    EXPECT_EQ(result.Note,
              "The file has 2 video streams; stream 0 is shown, the others were skipped");
}

TEST_F(VideoPictureTest, OddSizedFramesAreCropped) {
    const TPictureResult result = ReadVideoPicture(MakeVideo("odd.mkv", "100x60"), 0.5);
    ASSERT_TRUE(result.Ok) << result.Error;
    // Each side is cut down to a multiple of 16: 100 becomes 96, and 60 becomes 48.
    EXPECT_EQ(result.Note, "Cropped to 96 x 48 (a multiple of 16)");
    EXPECT_EQ(result.Picture.Width, 96);
    EXPECT_EQ(result.Picture.Height, 48);
}

TEST_F(VideoPictureTest, FilesWithoutPicturesAreRefused) {
    const std::string audio = Dir.File("tone.wav");
    // The exit status of these set-up commands is not checked; a failed command shows up as an
    // unexpected error text.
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
             Case{Dir.Path.string(), Dir.Path.string() + ": Is a directory"},
             Case{Dir.File("missing.mp4"), Dir.File("missing.mp4") + ": No such file or directory"},
             Case{tiny, "The picture is 8 x 8 pixels; the preview needs at least 16 x 16"},
         }) {
        const TPictureResult result = ReadVideoPicture(c.Path, 0);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Error, c.Error);
    }
}

} // namespace
} // namespace pellavo::media
