// pellavo-cli extract: the pairs of a video file printed, or written in any format.
#include "RunCommand.h"
#include "cli/CliCommand.h"
#include "core/TempDir.h"
#include "core/formats/EncoderFormats.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pellavo {
namespace {

using pellavo::testing::ReadBytes;
using pellavo::testing::TTempDir;

using pellavo::testing::TRun;

// Runs the extract command through the shared helper. Its TRun carries Code, Out and Err.
TRun Extract(const std::vector<std::string>& args) {
    return testing::RunCliCommand("extract", args);
}

// Fixtures live under PELLAVO_TEST_DATA/streams.
std::string Fixture(const std::string& name) {
    return std::string(PELLAVO_TEST_DATA) + "/streams/" + name;
}

// The fixtures' pair A (intra 10..73, inter 80..143) and pair B (intra 203..140, inter 70..7).
TMatrixPair Ramp(int intraFirst, int interFirst, int step) {
    // Index i gets intraFirst + step * i in the intra half and interFirst + step * i in the inter
    // half. The cast keeps only the low 8 bits, so the values the callers use must stay within
    // 0..255.
    TMatrixPair pair{};
    for (int i = 0; i < 64; ++i) {
        pair[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(intraFirst + step * i);
        pair[static_cast<std::size_t>(64 + i)] = static_cast<std::uint8_t>(interFirst + step * i);
    }
    return pair;
}

// The pair's 128 bytes, the content of a binary file.
std::string Bytes(const TMatrixPair& pair) {
    return {pair.begin(), pair.end()};
}

TEST(ExtractCommand, PrintsEachPairWithCodecPositionNotesAndGrids) {
    // --all prints every pair the stream uses.
    const TRun all = Extract({Fixture("mpeg2-a-b-a.m2v"), "--all"});
    EXPECT_EQ(all.Code, 0);
    EXPECT_EQ(all.Err, "");
    // The header gives the pair's number, the codec and the byte where the pair is first used,
    // followed by the intra grid.
    const std::string firstPair = "Pair 1: mpeg2video, first used at byte 175\n"
                                  "Intra matrix:\n"
                                  "  10  11  12  13  14  15  16  17\n";
    EXPECT_EQ(all.Out.substr(0, firstPair.size()), firstPair);
    EXPECT_NE(all.Out.find("\nInter matrix:\n  80  81  82"), std::string::npos);
    // A blank line separates the pairs.
    EXPECT_NE(all.Out.find("\n\nPair 2: mpeg2video, first used at byte 2075\n"
                           "Intra matrix:\n 203 202 201 200 199 198 197 196\n"),
              std::string::npos);
    // No third pair is printed.
    EXPECT_EQ(all.Out.find("Pair 3"), std::string::npos);
    // Without --all only the first pair is printed.
    EXPECT_EQ(Extract({Fixture("mpeg2-a-b-a.m2v")}).Out.find("Pair 2"), std::string::npos);

    // The default pair is still printed, with a note in front of its grid.
    const TRun defaults = Extract({Fixture("mpeg1-defaults.m1v")});
    EXPECT_EQ(defaults.Code, 0);
    EXPECT_EQ(defaults.Out.substr(0, defaults.Out.find("Intra")),
              "Pair 1: mpeg1video, first used at byte 28\n"
              "Note: the stream carries no matrices; the standard's defaults apply.\n");
    EXPECT_NE(Extract({Fixture("h264-a.mp4")}).Out.find("Note: The 4x4 and chroma"),
              std::string::npos);
}

// HEVC: the pair is the 8x8 luma lists; --all prints every list in x265's layout, which
// pellavo-cli reads back as x265's file.
TEST(ExtractCommand, HevcListsAreAllPrintedWithAll) {
    // Without --all, HEVC prints only the pair, with no scaling lists.
    const TRun first = Extract({Fixture("hevc-a.mkv")});
    EXPECT_EQ(first.Code, 0);
    EXPECT_EQ(first.Out.find("Scaling lists:"), std::string::npos);
    EXPECT_NE(first.Out.find("Pair 1: hevc, first used at byte "), std::string::npos);
    const TRun all = Extract({Fixture("hevc-a.hevc"), "--all"});
    EXPECT_EQ(all.Code, 0);
    // The 4x4 lists print as 4 rows of 4 comma-separated values.
    const std::size_t lists = all.Out.find("Scaling lists:\nINTRA4X4_LUMA =\n10,11,12,13\n"
                                           "14,15,16,17\n18,19,20,21\n22,23,24,25\n");
    ASSERT_NE(lists, std::string::npos) << all.Out;
    EXPECT_NE(all.Out.find("\nINTER32X32_LUMA =\n80,81,82,83,84,85,86,87\n"), std::string::npos);
    EXPECT_NE(all.Out.find("\nINTER32X32_LUMA_DC =\n80\n"), std::string::npos);
    EXPECT_EQ(std::count(all.Out.begin(), all.Out.end(), '='), 28); // 20 lists, 8 DC values
    // Everything from the heading on parses as x265's file and gives back pair A.
    const TImportedPair again = ParseX265ScalingList(all.Out.substr(lists));
    ASSERT_TRUE(again.Ok) << again.Error;
    EXPECT_EQ(again.Pair, Ramp(10, 80, 1));
}

TEST(ExtractCommand, WritesTheFirstOrEveryPairInTheFormatOfTheName) {
    TTempDir dir;
    // The .xcm extension picks the binary format, and only the first pair is written.
    EXPECT_EQ(Extract({Fixture("mpeg2-a-b-a.m2v"), "-o", dir.File("first.xcm")}).Code, 0);
    EXPECT_EQ(ReadBytes(dir.File("first.xcm")), Bytes(Ramp(10, 80, 1)));

    // With --all and -o, each pair gets a numbered file with -1, -2 before the extension, and
    // nothing goes to stdout.
    const TRun all = Extract({"--all", Fixture("mpeg2-a-b-a.m2v"), "-o", dir.File("p.qmatrix")});
    EXPECT_EQ(all.Code, 0);
    EXPECT_EQ(all.Out, "");
    EXPECT_EQ(ReadBytes(dir.File("p-1.qmatrix")), Bytes(Ramp(10, 80, 1)));
    EXPECT_EQ(ReadBytes(dir.File("p-2.qmatrix")), Bytes(Ramp(203, 70, -1)));
    EXPECT_FALSE(std::filesystem::exists(dir.File("p-3.qmatrix")));

    // x264's form keeps the intra DC entry, which H.264 weights like any other; an MPEG
    // encoder's form gets the values as the grids show them: the intra DC as 8.
    EXPECT_EQ(Extract({Fixture("h264-a.264"), "-o", dir.File("a.cfg")}).Code, 0);
    // The x264 file keeps index 0 as 10.
    EXPECT_EQ(ParseX264Cqm(ReadBytes(dir.File("a.cfg"))).Pair, Ramp(10, 80, 1));
    TMatrixPair shown = Ramp(10, 80, 1);
    shown[0] = 8;
    // --to mpeg2enc overrides the .txt extension.
    EXPECT_EQ(Extract({Fixture("mpeg4-a.m4v"), "-o", dir.File("a.txt"), "--to", "mpeg2enc"}).Code,
              0);
    EXPECT_EQ(ReadBytes(dir.File("a.txt")), FormatPairAs(shown, TMatrixFormat::Mpeg2enc));
}

// The fixture with the intra matrix's second value (scan position 1) of its first sequence
// header set to 0, which the standard forbids.
std::string DamagedMpeg2(const TTempDir& dir) {
    std::string bytes = ReadBytes(Fixture("mpeg2-a.m2v"));
    // 00 00 01 B3 is the sequence header start code. Offsets below count from the byte after it.
    const std::size_t header = bytes.find(std::string("\0\0\1\xB3", 4));
    EXPECT_NE(header, std::string::npos);
    constexpr std::size_t FirstValueBit = 63; // behind the header's fields and the load flag
    // Bits 71..78 hold the second value, and clearing each one makes it 0. Bit 71 is bit mask 0x01
    // of byte 8, and bit 78 is mask 0x02 of byte 9, so the value spans two bytes.
    for (std::size_t bit = FirstValueBit + 8; bit < FirstValueBit + 16; ++bit)
        bytes[header + 4 + bit / 8] = static_cast<char>(
            static_cast<unsigned char>(bytes[header + 4 + bit / 8]) & ~(0x80U >> (bit % 8)));
    const std::string path = dir.File("damaged.m2v");
    testing::WriteBytes(path, bytes);
    return path;
}

TEST(ExtractCommand, ADamagedMatrixIsShownAndFails) {
    TTempDir dir;
    const std::string video = DamagedMpeg2(dir);
    const std::string damage = "a 0 in the intra matrix at row 0, column 1";
    // The damaged pair is still printed, but the run exits 1.
    const TRun printed = Extract({video});
    EXPECT_EQ(printed.Code, 1);
    EXPECT_EQ(printed.Err, "pellavo-cli: " + video + ": pair 1 is damaged: " + damage + "\n");
    EXPECT_EQ(printed.Out.substr(0, printed.Out.find("  10")),
              "Pair 1: mpeg2video, first used at byte 175\n"
              "Damaged: " +
                  damage +
                  "; decoders refuse this header.\n"
                  "Intra matrix:\n");
    // Row 0 starts with 10 and then the 0 that was written in.
    EXPECT_EQ(printed.Out.substr(printed.Out.find("  10"), 10), "  10   0  ");

    // Written as the stream holds it, and still a failure.
    const TRun written = Extract({video, "-o", dir.File("d.xcm")});
    EXPECT_EQ(written.Code, 1);
    EXPECT_EQ(written.Err, printed.Err);
    TMatrixPair held = Ramp(10, 80, 1);
    held[1] = 0;
    // The file keeps the 0 at index 1.
    EXPECT_EQ(ReadBytes(dir.File("d.xcm")), Bytes(held));

    // Read as any other file is, the damage is told.
    const TRun shown = testing::RunCliCommand("show", {video});
    // show takes the damaged file with exit 0 and reports the damage as a note.
    EXPECT_EQ(shown.Code, 0);
    EXPECT_EQ(shown.Err, "pellavo-cli: note: " + video + ": the stream's matrices are damaged: " +
                             damage + ", for which decoders refuse the header\n");
}

TEST(ExtractCommand, UsageErrorsAndUnreadableFiles) {
    TTempDir dir;
    struct {
        std::vector<std::string> Args;
        int Code;
        std::string Err;
    } cases[] = {
        {{}, 2, "pellavo-cli extract: too few arguments\n"},
        {{"a.mpg", "b.mpg"}, 2, "pellavo-cli extract: unexpected argument 'b.mpg'\n"},
        {{"a.mpg", "-o"}, 2, "pellavo-cli extract: option -o needs a value\n"},
        {{"a.mpg", "--bogus"}, 2, "pellavo-cli extract: unknown option --bogus\n"},
        {{"a.mpg", "--to", "x264"}, 2, "pellavo-cli extract: --to needs -o OUT\n"},
        {{Fixture("mpeg2-a.m2v"), "-o", dir.File("m.bin")},
         2,
         "pellavo-cli extract: the extension of '" + dir.File("m.bin") +
             "' names no format (.xcm, .qmatrix, .cqm binary; .cfg x264): give --to FORMAT\n"},
        {{Fixture("mpeg4-h263.m4v")},
         1,
         "pellavo-cli: " + Fixture("mpeg4-h263.m4v") +
             ": no matrices read: The MPEG-4 stream uses H.263 quantization, which has no "
             "matrices\n"},
        {{Fixture("make-fixtures.sh")},
         1,
         "pellavo-cli: " + Fixture("make-fixtures.sh") +
             ": no matrices read: Invalid data found when processing input\n"},
        {{dir.File("none.mpg")},
         1,
         "pellavo-cli: " + dir.File("none.mpg") +
             ": no matrices read: No such file or directory\n"},
        {{Fixture("mpeg2-a.m2v"), "-o", dir.File("missing/m.xcm")},
         1,
         "pellavo-cli: " + dir.File("missing/m.xcm") +
             ": cannot write: No such file or directory\n"},
    };
    // Only the first line of stderr is compared; nothing is expected on stdout.
    for (const auto& c : cases) {
        const TRun run = Extract(c.Args);
        EXPECT_EQ(run.Code, c.Code) << c.Err;
        const std::string firstLine = run.Err.substr(0, run.Err.find('\n') + 1);
        EXPECT_EQ(firstLine, c.Err);
        EXPECT_EQ(run.Out, "");
    }
    // No case left a file in the folder, including the cases that name an output in it.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path));
}

} // namespace
} // namespace pellavo
