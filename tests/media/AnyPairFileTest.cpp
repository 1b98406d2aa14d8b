// Any file a pair is imported from, read as the import reads it: a video file that no matrix
// format describes is searched for its first header only as far as the bound.
#include "media/AnyPairFile.h"
#include "media/StreamMatrices.h"

#include "MediaTestTools.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pellavo::media {
namespace {

using pellavo::testing::RunCommand;
using pellavo::testing::TTempDir;

// A transport stream whose first 65 MiB are null packets, which carry nothing, then a short
// MPEG-2 video: the video lies past the search's bound.
TEST(ReadPairFromAnyFileOrVideo, AVideoPastTheSearchBoundIsNotReadAndTheErrorNamesTheBound) {
    TTempDir dir;
    const std::string video = dir.File("video.ts");
    int status = -1;
    const std::string made = RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v mpeg2video '" +
            video + "'",
        &status);
    ASSERT_EQ(status, 0) << made;
    ASSERT_TRUE(ReadPairFromAnyFileOrVideo(video).Ok);

    const std::string late = dir.File("late.ts");
    {
        std::ofstream out(late, std::ios::binary);
        std::string packet(188, '\xFF');
        packet[0] = '\x47'; // sync byte
        packet[1] = '\x1F'; // PID 0x1FFF: a null packet
        packet[2] = '\xFF';
        packet[3] = '\x10'; // payload only
        constexpr std::int64_t padding = (HeaderSearchLimitMiB + 1) << 20;
        for (std::int64_t written = 0; written < padding; written += 188)
            out << packet;
        std::ifstream in(video, std::ios::binary);
        out << in.rdbuf();
    }
    // Without the bound the video is found.
    const TStreamScanResult unbounded = ExtractStreamMatrices(late, false, 1 << 20);
    ASSERT_TRUE(unbounded.Ok) << unbounded.Error;

    const TImportedPair read = ReadPairFromAnyFileOrVideo(late);
    EXPECT_FALSE(read.Ok);
    const std::string bound = "(No video header that sets matrices in the file's first " +
                              std::to_string(HeaderSearchLimitMiB) +
                              " MiB; the rest of the file was not read)";
    ASSERT_GE(read.Error.size(), bound.size());
    EXPECT_EQ(read.Error.substr(read.Error.size() - bound.size()), bound) << read.Error;
    EXPECT_EQ(read.Error.rfind("Not a matrix file (", 0), 0u) << read.Error;
}

// The editor's import reads HEVC in a container as extract does: the 8x8 luma lists.
TEST(AnyPairFile, HevcInMatroskaIsImportedAsItsLumaLists) {
    const TImportedPair read =
        ReadPairFromAnyFileOrVideo(std::string(PELLAVO_TEST_DATA) + "/streams/hevc-a.mkv");
    ASSERT_TRUE(read.Ok) << read.Error;
    EXPECT_EQ(read.Format, "video (hevc)");
    for (std::size_t i = 0; i < 64; ++i) { // pair A: intra 10..73, inter 80..143
        EXPECT_EQ(read.Pair[i], 10 + i);
        EXPECT_EQ(read.Pair[64 + i], 80 + i);
    }
}

} // namespace
} // namespace pellavo::media
