// pellavo-cli rank and design: candidates measured on a tiny clip, and a designed pair that
// is written only when it wins.
#include "../core/LimitedChild.h"
#include "RunCommand.h"
#include "cli/CliCommand.h"
#include "cli/ClipOptions.h"
#include "core/AsNobody.h"
#include "core/TempDir.h"
#include "core/formats/AnyMatrixFile.h"
#include "core/rd/CandidatePairs.h"
#include "core/rd/PairRanking.h"
#include "media/ClipRateDistortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace pellavo {
namespace {

using pellavo::testing::TRun;
using pellavo::testing::TTempDir;
using pellavo::testing::WriteBytes;

// Fixture: each test gets a fresh temporary folder holding an 8-frame 176 x 144 clip and a pair
// file, steep.xcm, that later tests name as a candidate beside the built-in ones.
class FootageCommandsTest : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test when ffmpeg fails, so no test body runs without its clip;
    // 2>&1 sends ffmpeg's error output into the same stream as its other output.
    void SetUp() override {
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 "
                                    "-frames:v 8 -pix_fmt yuv420p '" +
                                    Clip + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Copies MpegTemplate and overwrites each entry from InterOffset on with an
        // integer-division ramp: offsets 0 to 3 give 16, 4 to 7 give 17, and offset 63 gives 16 +
        // 126 / 8 = 31.
        TMatrixPair steep = MpegTemplate;
        for (std::size_t i = InterOffset; i < PairSize; ++i)
            steep[i] = static_cast<std::uint8_t>(16 + 2 * (i - InterOffset) / 8);
        // Writes the pair's raw bytes in memory order; ReadPairFromAnyFile reads this same file
        // back in the rank test.
        WriteBytes(Named, {reinterpret_cast<const char*>(steep.data()), steep.size()});
    }

    // Declared before Clip and Named because members are initialised in declaration order, and
    // both of their initialisers call Dir.File.
    TTempDir Dir;
    std::string Clip = Dir.File("clip.y4m");
    std::string Named = Dir.File("steep.xcm");
};

TEST_F(FootageCommandsTest, RankPrintsEveryCandidateAndNamesTheBest) {
    // Takes 6 of the clip's 8 frames from its start, at three fixed quantiser scales; the same
    // clip, frame count, start and scales are repeated below, so the two measurements can be
    // compared.
    const TRun run = testing::RunCliCommand(
        "rank", {Clip, Named, "--frames", "6", "--start", "0", "--scales", "3,6,12"});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    EXPECT_NE(run.Out.find("Clip: " + Clip + ", 6 frames of 176 x 144 from 0.00 s"),
              std::string::npos)
        << run.Out;
    // Every built-in candidate is listed, and the named file is listed too.
    for (const TCandidateTable& candidate : BuiltInCandidates)
        EXPECT_NE(run.Out.find(candidate.Name), std::string::npos) << candidate.Name;
    EXPECT_NE(run.Out.find(Named), std::string::npos);

    // The best, measured apart from the command, is the one no other beats head to head.
    media::TClip clip = media::ReadClip(Clip, 0.0, 6);
    ASSERT_TRUE(clip.Ok);
    // Pairs and names are kept in parallel, with the named file last; the check below reads
    // measured.Curves[i] as the curve of pairs[i] and names[i].
    std::vector<TMatrixPair> pairs;
    std::vector<std::string> names;
    for (const TCandidateTable& candidate : BuiltInCandidates) {
        pairs.push_back(candidate.Pair);
        names.push_back(candidate.Name);
    }
    pairs.push_back(ReadPairFromAnyFile(Named).Pair);
    names.push_back(Named);
    // Only Scales is set, which mirrors --scales 3,6,12; the command got no other encode options.
    TClipSettings settings;
    settings.Scales = {3, 6, 12};
    const TClipMeasurement measured = media::MeasureClip(clip.Frames, pairs, settings);
    ASSERT_TRUE(measured.Ok);
    // The challenger wins only on an Ok SSIM figure that rests on at least half of the held pair's
    // range and needs fewer bits: a Rate of -0.03 with ReferenceShare 0.6 wins, while the same
    // rate with share 0.49 does not.
    const auto beats = [&](std::size_t challenger, std::size_t held) {
        const TBdRate bd = BdRate(RatePoints(measured.Curves[held], TQualityMetric::Ssim),
                                  RatePoints(measured.Curves[challenger], TQualityMetric::Ssim));
        return bd.Ok && bd.ReferenceShare >= 0.5 && bd.Rate < 0;
    };
    std::vector<std::string> undefeated;
    // A name is undefeated when no other pair beats it. The || short-circuits, so once a pair is
    // beaten no further BdRate is computed for it, and other != i keeps a pair from being tested
    // against itself.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        bool beaten = false;
        for (std::size_t other = 0; other < pairs.size(); ++other)
            beaten = beaten || (other != i && beats(other, i));
        if (!beaten)
            undefeated.push_back(names[i]);
    }
    // Exactly one undefeated pair is required; with none, or with two, there would be no single
    // best for the printed line to name.
    ASSERT_EQ(undefeated.size(), 1u);
    EXPECT_NE(run.Out.find("Best for this footage: " + undefeated.front() +
                           ", which no other candidate beats head to head in this encode"),
              std::string::npos)
        << run.Out;
}

// MPEG-4 part 2 end to end: its encoders in the loop, its own candidates, its defaults named.
TEST_F(FootageCommandsTest, RankRunsWithTheMpeg4Encoders) {
    // Each codec is paired with its whole expected Encode line; the mpeg4 line has 2 B-frames and
    // the xvid line has 0.
    const struct {
        const char* Codec;
        const char* Encode;
    } cases[] = {
        {"mpeg4", "Encode: MPEG-4 part 2 (libavcodec mpeg4, -mpeg_quant 1), closed groups of 12 "
                  "frames with 2 B-frames, encoder options none, fixed quantiser scales 3 6 12\n"},
        {"xvid", "Encode: MPEG-4 part 2 (libxvid), closed groups of 12 frames with 0 B-frames, "
                 "encoder options none, fixed quantiser scales 3 6 12\n"},
    };
    for (const auto& c : cases) {
        // No candidate files are named here, so only that codec's own built-in candidates are
        // ranked.
        const TRun run = testing::RunCliCommand("rank", {Clip, "--codec", c.Codec, "--frames", "6",
                                                         "--start", "0", "--scales", "3,6,12"});
        ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
        EXPECT_NE(run.Out.find(c.Encode), std::string::npos) << run.Out;
        for (const TCandidateTable& candidate : Mpeg4Candidates)
            EXPECT_NE(run.Out.find(candidate.Name), std::string::npos) << candidate.Name;
        // The text tmpgenc must not appear at all in an MPEG-4 part 2 ranking.
        EXPECT_EQ(run.Out.find("tmpgenc"), std::string::npos);
        EXPECT_NE(run.Out.find("MPEG-4 part 2 defaults"), std::string::npos) << run.Out;
    }
}

TEST_F(FootageCommandsTest, IniStoreEntriesAreCandidates) {
    const std::string ini = Dir.File("encoder.ini");
    // The ini section uses CRLF line ends. The run below asks for 'flat' while the entry is
    // written Name0=Flat, and that run must still succeed.
    WriteBytes(ini, "[Tools.QuantizeMatrix]\r\nCount=1\r\nName0=Flat\r\n");
    const TRun run = testing::RunCliCommand(
        "rank", {Clip, "ini:" + ini + ":flat", "--frames", "4", "--scales", "4,8"});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    // The candidate is listed with its spec exactly as it was given on the command line.
    EXPECT_NE(run.Out.find("ini:" + ini + ":flat"), std::string::npos) << run.Out;

    const TRun missing =
        testing::RunCliCommand("rank", {Clip, "ini:" + ini + ":Film", "--frames", "4"});
    // An unknown entry is an error exit, not a usage exit, and the message names the ini file and
    // the entry.
    EXPECT_EQ(missing.Code, cli::ExitError);
    EXPECT_EQ(missing.Err, "pellavo-cli: " + ini + ": no entry named 'Film'\n");
}

TEST_F(FootageCommandsTest, UsageErrorsAreNamed) {
    // Each case names a command, its arguments and a fragment of the expected error: bad ranges,
    // clashing options, unknown codecs or judges, and encoder options that the encoder itself
    // refuses.
    const struct {
        const char* Command;
        std::vector<std::string> Args;
        const char* Error;
    } cases[] = {
        {"rank", {Clip, "--scales", "4"}, "--scales takes two or more"},
        {"rank", {Clip, "--scales", "0,4"}, "--scales takes"},
        {"rank", {Clip, "--metric", "both"}, "--metric takes ssim, psnr"},
        {"rank", {Clip, "--frames", "1"}, "--frames takes 2 to"},
        {"rank", {Clip, "--gop", "2", "--bframes", "2"}, "--bframes must be smaller"},
        {"rank", {Clip, "--start", "-1"}, "--start takes"},
        {"design", {Clip}, "-o OUT is needed"},
        {"design", {Clip, "-o", Dir.File("out.txt2")}, "names no format"},
        {"design", {Clip, "-o", Dir.File("o.xcm"), "--minutes", "0"}, "--minutes takes"},
        {"design", {Clip, "-o", Dir.File("o.xcm"), "--frames", "3"}, "at least 4"},
        // the encoder's own words, before any frame is read
        {"rank",
         {Clip, "--encoder-options", "-trellis 1 -nosuch 2"},
         "--encoder-options: The encoder refuses -nosuch 2: Option not found"},
        {"design",
         {Clip, "-o", Dir.File("o.xcm"), "--encoder-options", "-mbd nonsense"},
         "--encoder-options: The encoder refuses -mbd nonsense: Invalid argument"},
        {"rank", {Clip, "--encoder-options", "trellis 1"}, "an encoder option is -NAME VALUE"},
        {"rank", {Clip, "--rate", "bitrate:2M"}, "--rate bitrate: takes two or more bitrates"},
        {"rank", {Clip, "--rate", "bitrate:2M,5X"}, "not '2M,5X'"},
        {"rank", {Clip, "--rate", "crf:20,30"}, "--rate takes q:SCALES or bitrate:BITRATES"},
        {"rank", {Clip, "--rate", "q:2,4", "--scales", "2,4"}, "cannot both be given"},
        {"rank", {Clip, "--codec", "h264"}, "--codec takes mpeg2, mpeg4 or xvid, not 'h264'"},
        {"rank",
         {Clip, "--codec", "xvid", "--bframes", "2"},
         "--codec: libxvid's B-frames come out as a packed stream"},
        {"design",
         {Clip, "-o", Dir.File("o.xcm"), "--codec", "xvid", "--encoder-options", "-bf 1"},
         "--encoder-options: libxvid's B-frames"},
        {"rank", {Clip, "--judge", "x264"}, "--judge takes mpeg2enc, not 'x264'"},
        {"rank",
         {Clip, "--codec", "mpeg4", "--judge", "mpeg2enc"},
         "--judge mpeg2enc: mpeg2enc codes MPEG-2 only, not MPEG-4 part 2"},
        {"rank",
         {Clip, "--bframes", "3", "--judge", "mpeg2enc"},
         "--judge mpeg2enc: mpeg2enc codes at most 2 B-frames"},
    };
    for (const auto& c : cases) {
        const TRun run = testing::RunCliCommand(c.Command, c.Args);
        // Streaming c.Error identifies the failing case, since the cases share one loop.
        EXPECT_EQ(run.Code, cli::ExitUsage) << c.Error;
        EXPECT_NE(run.Err.find(c.Error), std::string::npos) << run.Err;
        // Stdout stays empty, so the refusal comes before any clip is read or measured.
        EXPECT_EQ(run.Out, "") << "no work before the refusal";
    }
}

TEST_F(FootageCommandsTest, DesignWritesNothingWhenTheBestCandidateStandsUnlessForced) {
    const std::string out = Dir.File("designed.xcm");
    // 0.0001 minutes is 0.006 s, a budget that measuring the candidates uses up, so no pair is
    // ever searched.
    const std::vector<std::string> args = {Clip,     "-o",        out,     "--frames",
                                           "8",      "--start",   "0",     "--scales",
                                           "3,6,12", "--minutes", "0.0001"};
    const TRun refused = testing::RunCliCommand("design", args);
    ASSERT_EQ(refused.Code, cli::ExitOk) << refused.Err;
    EXPECT_NE(refused.Out.find("No pair was searched: measuring the candidates took the time "
                               "allowed"),
              std::string::npos)
        << refused.Out;
    EXPECT_NE(refused.Out.find("Nothing written."), std::string::npos);
    EXPECT_NE(refused.Out.find("Search stopped at the time allowed."), std::string::npos);
    // Without --force, a run that finds no better pair writes no file at all.
    EXPECT_FALSE(std::filesystem::exists(out));

    // The forced run differs from the refused one by this flag alone.
    std::vector<std::string> forcedArgs = args;
    forcedArgs.push_back("--force");
    const TRun forced = testing::RunCliCommand("design", forcedArgs);
    ASSERT_EQ(forced.Code, cli::ExitOk) << forced.Err;
    EXPECT_NE(forced.Out.find("Written to " + out + " (--force)."), std::string::npos)
        << forced.Out;
    const TImportedPair written = ReadPairFromAnyFile(out);
    ASSERT_TRUE(written.Ok) << written.Error;
    // The file that was written reads back as a pair, and that pair is not the value-initialised
    // TMatrixPair.
    EXPECT_NE(written.Pair, TMatrixPair{});
}

// Under trellis quantisation and two-pass rate control, design keeps every pair at its own
// levels and writes its pair only where, measured afresh in that encode on the held-out frames,
// it spends more bits than no built-in pair at equal SSIM or PSNR; otherwise it
// names what refused the pair and writes nothing.
TEST_F(FootageCommandsTest, DesignWritesOnlyAPairThatWinsInTheUsersEncode) {
    const std::string out = Dir.File("designed.xcm");
    // A budget of 0.3 minutes (18 s) may or may not let the search find a winner, so the test
    // accepts both outcomes and checks each one.
    const TRun run =
        testing::RunCliCommand("design", {Clip, "-o", out, "--frames", "8", "--start", "0",
                                          "--rate", "bitrate:200k,400k,800k", "--encoder-options",
                                          "-trellis 1 -mbd rd", "--minutes", "0.3"});
    ASSERT_EQ(run.Code, cli::ExitOk) << run.Err;
    EXPECT_NE(run.Out.find("every pair at its own levels, which the search moves too: under "
                           "-trellis 1 -mbd rd a pair's absolute level matters."),
              std::string::npos)
        << run.Out;
    // No file: the output must say nothing was written and give one of three reasons. The return
    // then ends the test, since there is no pair to check.
    if (!std::filesystem::exists(out)) {
        EXPECT_NE(run.Out.find("Nothing written."), std::string::npos) << run.Out;
        // What kept it: a rule with its figure, no better pair, or no time to search.
        EXPECT_TRUE(run.Out.find("; refused by the ") != std::string::npos ||
                    run.Out.find("the search found no pair that beats it") != std::string::npos ||
                    run.Out.find("No pair was searched") != std::string::npos)
            << run.Out;
        return;
    }
    EXPECT_NE(run.Out.find("The pair was designed and judged in this encode: MPEG-2 (libavcodec "
                           "mpeg2video), closed groups of 12 frames with 2 B-frames, encoder "
                           "options -trellis 1 -mbd rd, two-pass rate control at 200k 400k 800k "
                           "bits a second."),
              std::string::npos)
        << run.Out;
    const TImportedPair written = ReadPairFromAnyFile(out);
    ASSERT_TRUE(written.Ok) << written.Error;
    // The held-out frames, encoded afresh in the same encode, every pair at its own levels: the
    // written pair spends more bits than no built-in pair at equal SSIM or PSNR.
    const media::TClip clip = media::ReadClip(Clip, 0.0, 8);
    ASSERT_TRUE(clip.Ok) << clip.Error;
    // Frames 4 to 7 of the 8, the ones this test treats as held out; its check measures only
    // these.
    const std::vector<TPicture> heldOut(clip.Frames.begin() + 4, clip.Frames.end());
    TClipSettings settings;
    settings.Bitrates = {200000, 400000, 800000};
    // An empty string means the options parsed; the parsed options fill settings.EncoderOptions
    // the same way --encoder-options did for the command.
    ASSERT_EQ(ParseEncoderOptions("-trellis 1 -mbd rd", settings.EncoderOptions), "");
    // The written pair sits at index 0 and the built-ins follow, so curve i belongs to
    // BuiltInCandidates[i - 1].
    std::vector<TMatrixPair> pairs = {written.Pair};
    for (const TCandidateTable& candidate : BuiltInCandidates)
        pairs.push_back(candidate.Pair);
    const TClipMeasurement measured = media::MeasureClip(heldOut, pairs, settings);
    ASSERT_TRUE(measured.Ok) << measured.Error;
    for (std::size_t i = 1; i < pairs.size(); ++i)
        for (const TQualityMetric metric : {TQualityMetric::Ssim, TQualityMetric::Psnr}) {
            // Each built-in curve is the reference and the written pair's curve is the test. Each
            // figure that Trusted accepts must show a negative rate for the written pair, and
            // figures it rejects are skipped.
            const TBdRate bd = BdRate(RatePoints(measured.Curves[i], metric),
                                      RatePoints(measured.Curves[0], metric));
            if (Trusted(bd)) {
                EXPECT_LT(bd.Rate, 0) << BuiltInCandidates[i - 1].Name << "\n" << run.Out;
            }
        }
}

// A design of a few moments that writes to `out`; what it prints, and its exit code.
std::string DesignInto(const std::string& clip, const std::string& out) {
    // 4 frames at scales 3 and 6, with almost no time allowed; code, stdout and stderr are joined
    // with '|', so one EXPECT_EQ compares the whole outcome.
    const TRun run = testing::RunCliCommand(
        "design", {clip, "-o", out, "--frames", "4", "--scales", "3,6", "--minutes", "0.0001"});
    return std::to_string(run.Code) + "|" + run.Out + "|" + run.Err;
}

// What design says at once, and nothing else, about an OUT it could not write.
std::string RefusedAtOnce(const std::string& out, const std::string& reason) {
    // The '||' is an empty stdout between the exit code and stderr, whose only line is the
    // refusal.
    return std::to_string(cli::ExitError) + "||pellavo-cli: " + out + ": cannot write: " + reason +
           "\n";
}

TEST_F(FootageCommandsTest, DesignRefusesAnOutputItCannotWriteBeforeTheSearch) {
    // A plain file used below as if it were a folder, a folder whose name ends in .xcm, a named
    // pipe, and an existing file used for the seam case.
    WriteBytes(Dir.File("plain"), "x");
    std::filesystem::create_directory(Dir.File("folder.xcm"));
    ASSERT_EQ(::mkfifo(Dir.File("pipe.xcm").c_str(), 0600), 0);
    WriteBytes(Dir.File("seam.xcm"), "old");
    const struct {
        std::string Out;
        std::string Reason;
        bool ThroughSeam; // the writer's test seam refuses the file
    } cases[] = {
        {Dir.File("missing/o.xcm"), "No such file or directory", false},
        {Dir.File("plain/o.xcm"), "Not a directory", false},
        {Dir.File("folder.xcm"), "Is a directory", false},
        {Dir.File("pipe.xcm"), "Not a regular file: a named pipe", false},
        {Dir.File("seam.xcm"), "Read-only file system", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Out);
        // The hook is installed only for the seam case. It reports the fault at the CheckAccess
        // step and returns an empty string for every other step.
        if (c.ThroughSeam)
            SetAtomicWriteFaultForTesting([](TAtomicWriteStep step) {
                return step == TAtomicWriteStep::CheckAccess ? "Read-only file system" : "";
            });
        EXPECT_EQ(DesignInto(Clip, c.Out), RefusedAtOnce(c.Out, c.Reason));
        // The words are the writer's own.
        EXPECT_EQ(WritePairAs(c.Out, FlatTemplate, TMatrixFormat::Binary).Error, c.Reason);
        // The hook is cleared after every case, including failed ones, since EXPECT failures do
        // not leave the loop.
        SetAtomicWriteFaultForTesting(nullptr);
    }
    // The refused seam case left the old contents of seam.xcm in place.
    EXPECT_EQ(testing::ReadBytes(Dir.File("seam.xcm")), "old");
}

TEST_F(FootageCommandsTest, DesignRefusesAnOutputAnotherUserMayNotWriteBeforeTheSearch) {
    std::filesystem::create_directory(Dir.File("open"));
    // The folder is open to everyone, but roots.xcm inside it is 0644, so only its owner may write
    // it; new.xcm would go in Dir itself, which nobody may not write to.
    ASSERT_EQ(::chmod(Dir.File("open").c_str(), 0777), 0);
    const std::string roots = Dir.File("open/roots.xcm");
    WriteBytes(roots, "old");
    ASSERT_EQ(::chmod(roots.c_str(), 0644), 0);
    const std::string inClosedFolder = Dir.File("new.xcm"); // root's folder, 0755
    // Both designs run in one child as nobody, and their outcomes are joined with a newline. When
    // the switch to nobody is not possible, the result is empty and the test is skipped.
    const std::optional<std::string> seen = testing::AsNobody(
        [&] { return DesignInto(Clip, roots) + "\n" + DesignInto(Clip, inClosedFolder); });
    if (!seen)
        GTEST_SKIP() << "needs root, to run a child as the user nobody";
    EXPECT_EQ(*seen, RefusedAtOnce(roots, "Permission denied") + "\n" +
                         RefusedAtOnce(inClosedFolder, "Permission denied"));
    // After the refusals, roots.xcm still holds "old" and new.xcm does not exist.
    EXPECT_EQ(testing::ReadBytes(roots), "old");
    EXPECT_FALSE(std::filesystem::exists(inClosedFolder));
}

// A clip larger than the memory left is refused before its frames are read, with the figures,
// instead of dying midway of a failed allocation.
TEST_F(FootageCommandsTest, RankRefusesAClipTheMemoryCannotHold) {
    const std::string large = Dir.File("large.mkv");
    // 40 frames of 1920 x 1088 are far more decoded picture than a 96 MiB address limit can hold.
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1088:rate=25 "
                                "-frames:v 40 -c:v mpeg2video -q:v 4 '" +
                                large + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string errors = Dir.File("stderr.txt");
    // The run happens under the address limit, and status is checked with the wait-status macros.
    // Stderr is passed out through a file, which the test reads once the lambda has returned.
    const int status = testing::RunWithAddressLimit(96 * 1024 * 1024, [&] {
        const TRun run = testing::RunCliCommand("rank", {large, "--frames", "40", "--start", "0"});
        std::ofstream(errors) << run.Err;
        return run.Code;
    });
    // A normal exit, not a signal, shows that the refusal came before any allocation failed.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), cli::ExitError);
    const std::string err = testing::ReadBytes(errors);
    EXPECT_NE(err.find(large + ": The clip needs about "), std::string::npos) << err;
    EXPECT_NE(err.find("(40 frames of 1920 x 1088 and the encoders' work), but only "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" MB are left under the process's memory limit; take fewer frames"),
              std::string::npos)
        << err;
}

// The table marks a figure the ranking does not trust, and says what the mark means; a table
// of trusted figures has no mark and no such line.
TEST(RankTableTest, AFigureOnTooLittleOverlapIsMarkedAsNotTrusted) {
    // Builds an Ok figure with a chosen rate and reference share and a full test share.
    const auto figure = [](double rate, double referenceShare) {
        TBdRate bd;
        bd.Ok = true;
        bd.Rate = rate;
        bd.ReferenceShare = referenceShare;
        bd.TestShare = 1;
        return bd;
    };
    // The pairs are empty because the table prints only names and figures.
    const std::vector<TCandidatePair> candidates = {{"best", {}}, {"other", {}}};
    // 0.49 and 0.5 sit just under and at one half; whether a figure is marked is worked out from
    // DefaultMinimumOverlap.
    for (const double share : {0.49, 0.5}) {
        TRanking ranking;
        ranking.Order = {0, 1};
        // Rates are fractions printed as percent: 0.021 prints as +2.1 % and carries a '*' only
        // when its share is under the minimum; 0.03 has a share of 1 and is never marked.
        ranking.VsBest = {{figure(0, 1), figure(0, 1)}, {figure(0.021, share), figure(0.03, 1)}};
        // VsDefaults holds the same figures as VsBest, so the mark is counted the same way in both
        // columns.
        ranking.VsDefaults = ranking.VsBest;
        std::ostringstream out;
        cli::PrintRanking(out, candidates, ranking);
        const bool marked = share < DefaultMinimumOverlap;
        EXPECT_EQ(out.str().find("+2.1 % *") != std::string::npos, marked) << out.str();
        EXPECT_EQ(out.str().find("+3.0 % *"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("*: resting on less than half of the other curve's quality "
                                 "range, not trusted") != std::string::npos,
                  marked)
            << out.str();
    }
}
} // namespace
} // namespace pellavo
