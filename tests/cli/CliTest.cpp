// Runs the built pellavo-cli as a user would and checks exit codes and exact outputs.
#include "core/formats/EncoderFormats.h"
#include "core/formats/MatrixFile.h"
#include "core/io/AtomicFile.h"

#include "core/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

namespace pellavo {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

// Result of one run. Exit stays -1 unless the child ended through exit, and then it holds that
// exit status. Out and Err hold the child's whole stdout and stderr, read back from files after it
// ends.
struct TRun {
    int Exit = -1;
    std::string Out;
    std::string Err;
};

// Gives each test a fresh scratch folder and a set of environment variables that every child gets.
// A test may add to Env before a run, as the registry test does with TMPDIR.
class CliTest : public ::testing::Test {
protected:
    TTempDir Dir;
    // Every child sees WINEPREFIX as a path inside the scratch folder. Only the tests that use the
    // registry create that folder and the user.reg in it.
    std::map<std::string, std::string> Env{{"WINEPREFIX", Dir.File("prefix")}};

    // Runs pellavo-cli with the arguments in the scratch folder.
    TRun Cli(const std::vector<std::string>& args) {
        // Output goes to files in the scratch folder rather than pipes, so nothing has to be read
        // while the child runs. Both files are truncated on each run, so a run never sees the
        // output of an earlier one.
        const std::string out = Dir.File(".out"), err = Dir.File(".err");
        // fork then exec: only the child changes its directory and environment, so the test
        // process keeps its own for later runs.
        const pid_t child = ::fork();
        if (child == 0) {
            // Exit codes 126 (chdir failed) and 127 (exec failed) come from the child itself. The
            // tests expect the CLI's own codes 0, 1 or 2, so either one shows up as a mismatch.
            if (::chdir(Dir.Path.c_str()) != 0)
                ::_exit(126);
            // The third argument 1 replaces any value the test process already had, so Env wins
            // over the inherited environment.
            for (const auto& [name, value] : Env)
                ::setenv(name.c_str(), value.c_str(), 1);
            // Descriptors 1 and 2 are swapped for these files so the CLI's stdout and stderr land
            // in them. Mode 0600 matters only when a file is created.
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(outFd, 1);
            ::dup2(errFd, 2);
            // argv[0] is the built binary's path, PELLAVO_CLI. The c_str pointers stay valid
            // because args outlives execv, and the const_cast only fits execv's signature.
            std::vector<char*> argv{const_cast<char*>(PELLAVO_CLI)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            // execv needs the argument list ended by a null pointer.
            argv.push_back(nullptr);
            ::execv(PELLAVO_CLI, argv.data());
            ::_exit(127);
        }
        // The parent reads the two files only after waitpid returns, so the output it reads is
        // complete.
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that was killed by a signal, rather than exiting, gets Exit -1.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
    }

    // Returns the bare name, not the full path. The CLI can take that name because Cli runs it
    // with the scratch folder as its working directory.
    std::string Write(const std::string& name, const std::string& bytes) {
        WriteBytes(Dir.File(name), bytes);
        return name;
    }
};

// Values below 128 (the registry store warns above 127), all different but the intra DC.
TMatrixPair SmallPair() {
    // Index i gets value i, so the intra half holds 0..63 and the inter half 64..127, each value
    // distinct until the two entries below are set.
    TMatrixPair pair{};
    for (std::size_t i = 0; i < 128; ++i)
        pair[i] = static_cast<std::uint8_t>(i);
    // The entry at IntraOffset gets IntraDcValue instead of its index.
    pair[IntraOffset] = IntraDcValue;
    pair[IntraOffset + 1] = 0; // a 128-byte file may hold it; the grid shows 1
    return pair;
}

// The pair's 128 bytes in order; written as .xcm, show reports this as the binary format.
std::string Bytes(const TMatrixPair& pair) {
    return std::string(pair.begin(), pair.end());
}

// Builds the text that show and ini read print. Each half gets a heading, then 8 rows of 8 values,
// taken at index 64 * half + 8 * row + column, so the intra matrix comes first.
std::string Grid(const TMatrixPair& pair) {
    std::string text;
    for (std::size_t half = 0; half < 2; ++half) {
        text += half == 0 ? "Intra matrix:\n" : "Inter matrix:\n";
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const std::string value = std::to_string(pair[64 * half + 8 * row + column]);
                // Each value is right-aligned in 4 columns; value 7 becomes "   7". A uint8_t has
                // at most 3 digits, so at least one space always separates the values.
                text += std::string(4 - value.size(), ' ') + value;
            }
            text += "\n";
        }
    }
    return text;
}

// Every usage error must exit 2, print nothing on stdout, and print exactly the reason line and a
// pointer to the command's help.
TEST_F(CliTest, UsageErrorsExitWithTwoAndOneLineThatSaysWhatIsWrong) {
    Write("m.xcm", Bytes(SmallPair()));
    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"show"}, "pellavo-cli show: too few arguments\nTry 'pellavo-cli show --help'.\n"},
        {{"show", "m.xcm", "extra"},
         "pellavo-cli show: unexpected argument 'extra'\nTry 'pellavo-cli show --help'.\n"},
        {{"convert", "m.xcm", "o.cfg", "--to", "h264"},
         "pellavo-cli convert: unknown format 'h264' for --to (formats: binary, ffmpeg, "
         "mpeg2enc, x264, x265, text, values-intra, values-inter)\nTry 'pellavo-cli convert "
         "--help'.\n"},
        {{"convert", "m.xcm", "o.txt"},
         "pellavo-cli convert: the extension of 'o.txt' names no format (.xcm, .qmatrix, .cqm "
         "binary; .cfg x264): give --to FORMAT\nTry 'pellavo-cli convert --help'.\n"},
        {{"render", "m.xcm"},
         "pellavo-cli render: the picture's file is missing: give -o "
         "OUT.png\nTry 'pellavo-cli render --help'.\n"},
        {{"ffmpeg-args", "m.xcm", "--from"},
         "pellavo-cli ffmpeg-args: option --from needs a value\nTry 'pellavo-cli ffmpeg-args "
         "--help'.\n"},
        {{"ini", "drop", "a.ini"},
         "pellavo-cli ini: unknown action 'drop' (list, read, write)\n"
         "Try 'pellavo-cli ini --help'.\n"},
        {{"registry", "list", "gold"},
         "pellavo-cli registry: unknown edition 'gold' (trial, trial-premiere, retail, "
         "retail-premiere)\nTry 'pellavo-cli registry --help'.\n"},
        {{"registry", "read", "retail"},
         "pellavo-cli registry: 'read' takes 2 arguments\nTry 'pellavo-cli registry --help'.\n"},
    };
    // The trace carries the expected message, so a failing case shows which one it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Err);
        const TRun run = Cli(c.Args);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, "");
    }
    // Help for each command goes to stdout with exit 0. It must start with that command's usage
    // line and state the success exit status.
    for (const char* command : {"show", "convert", "ffmpeg-args", "render", "ini", "registry"}) {
        const TRun help = Cli({command, "--help"});
        EXPECT_EQ(help.Exit, 0);
        // rfind with position 0 returns 0 only when the text starts with the usage prefix.
        EXPECT_EQ(help.Out.rfind(std::string("Usage: pellavo-cli ") + command, 0), 0u) << command;
        EXPECT_NE(help.Out.find("Exit status: 0 on success"), std::string::npos) << command;
    }
}

// The binary file prints its grids unchanged, with nothing on stderr.
TEST_F(CliTest, ShowPrintsTheFormatAndBothGridsAsTheFileHoldsThem) {
    const TRun run = Cli({"show", Write("m.xcm", Bytes(SmallPair()))});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Out, "Format: binary\n" + Grid(SmallPair()));
    EXPECT_EQ(run.Err, "");

    // What the file holds but the pair does not use is noted on stderr.
    const TRun noted =
        Cli({"show", Write("m.cfg", "INTRA4X4_LUMA 0\n" + FormatX264Cqm(SmallPair()))});
    // The .cfg content is read as x264's, and the grids expected are PairForMpegEncoders of the
    // pair, not the pair as written. The extra INTRA4X4_LUMA list still exits 0 and only adds a
    // note.
    EXPECT_EQ(noted.Exit, 0);
    EXPECT_EQ(noted.Out, "Format: x264\n" + Grid(PairForMpegEncoders(SmallPair())));
    EXPECT_EQ(noted.Err, "pellavo-cli: note: m.cfg: ignored INTRA4X4_LUMA: only the 8x8 luma "
                         "lists make the pair\n");
}

// Each output name's extension is overridden by --to, so the odd extensions here cannot affect the
// format chosen.
TEST_F(CliTest, ConvertWritesEveryFormatExactlyAndReadsEachBack) {
    const TMatrixPair pair = SmallPair();
    Write("m.xcm", Bytes(pair));
    const struct {
        const char* Format;
        const char* Out;
    } cases[] = {{"binary", "o.bin"},        {"ffmpeg", "o.ffmpeg"}, {"mpeg2enc", "o.mpeg2enc"},
                 {"x264", "o.x264"},         {"text", "o.csv"},      {"values-intra", "o.intra"},
                 {"values-inter", "o.inter"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        const TRun run = Cli({"convert", "m.xcm", c.Out, "--to", c.Format});
        ASSERT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(run.Out + run.Err, "");
        // value() throws if the name is unknown, so a format the library does not accept fails the
        // test here.
        const TMatrixFormat format = FormatFromName(c.Format).value();
        // The CLI's output must match the library's own formatting byte for byte.
        EXPECT_EQ(ReadBytes(Dir.File(c.Out)), FormatPairAs(pair, format));
        // Back to 128 bytes: the file's extension decides, the content tells the format.
        const TRun back = Cli({"convert", c.Out, "back.qmatrix", "--from", c.Format});
        ASSERT_EQ(back.Exit, 0) << back.Err;
        // Only binary and text come back as the pair itself. The encoder formats come back as
        // PairForMpegEncoders of it.
        TMatrixPair expected = format == TMatrixFormat::Binary || format == TMatrixFormat::Text
                                   ? pair
                                   : PairForMpegEncoders(pair);
        // A one-matrix file fills the other half from MpegTemplate. For values-intra that is the
        // template's bytes 64..127, and for values-inter its bytes 0..63.
        if (format == TMatrixFormat::ValuesIntra)
            std::copy(MpegTemplate.begin() + 64, MpegTemplate.end(), expected.begin() + 64);
        if (format == TMatrixFormat::ValuesInter)
            std::copy(MpegTemplate.begin(), MpegTemplate.begin() + 64, expected.begin());
        EXPECT_EQ(ReadBytes(Dir.File("back.qmatrix")), Bytes(expected));
    }
    // With no --from or --to, the content of o.mpeg2enc decides how it is read and .cfg picks
    // x264. The result must equal FormatX264Cqm of the original pair.
    EXPECT_EQ(Cli({"convert", "o.mpeg2enc", "o2.cfg"}).Exit, 0);
    EXPECT_EQ(ReadBytes(Dir.File("o2.cfg")), FormatX264Cqm(pair));
}

TEST_F(CliTest, FilesThatCannotBeReadFailWithOneLineAndExitOne) {
    // A file with only the 64 inter values, which needs --from to say which matrix it is.
    Write("one.txt", FormatPairAs(SmallPair(), TMatrixFormat::ValuesInter));
    Write("bad.cfg", "INTRA8X8_LUMA\n 1 2 3\nINTER8X8_LUMA 0");
    // 300 bytes of 0x01 are neither text nor the 128 bytes a binary file holds.
    Write("noise.bin", std::string(300, '\x01'));
    // Lowercase x264 keyword in front of otherwise valid mpeg2enc content.
    Write("low.cfg", "intra8x8_luma\n" + FormatMpeg2encFile(SmallPair()));
    std::string blanks = FormatMpeg2encFile(SmallPair());
    // Tabs in place of commas, so mpeg2enc's layout is kept but its separators are not.
    std::replace(blanks.begin(), blanks.end(), ',', '\t');
    Write("blanks.txt", blanks);
    // Dropping the first line removes the comment line, which is what makes the tabs case's
    // message add the hint to use --from text.
    Write("tabs.txt", blanks.substr(blanks.find('\n') + 1)); // without mpeg2enc's comment
    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"show", "missing.xcm"}, "pellavo-cli: missing.xcm: No such file or directory\n"},
        {{"ffmpeg-args", "one.txt"},
         "pellavo-cli: one.txt: holds the 64 values of one matrix; say which with --from "
         "values-intra or --from values-inter\n"},
        {{"convert", "bad.cfg", "o.xcm"},
         // as x264 reads it: the 8 of the next keyword and its 0 count as values
         "pellavo-cli: bad.cfg: line 3, INTRA8X8_LUMA value 5: 0 is outside 1..255\n"},
        {{"show", "bad.cfg", "--from", "mpeg2enc"},
         "pellavo-cli: bad.cfg: not 16 lines of 8 comma-separated values\n"},
        // Files the encoder they look like would not read are not taken for plain text.
        {{"show", "low.cfg"},
         "pellavo-cli: low.cfg: x264 would not read this file: line 1, \"intra8x8_luma\": "
         "none of its list keywords (INTRA4X4_LUMA, INTER4X4_LUMA, INTRA4X4_CHROMA, "
         "INTER4X4_CHROMA, INTRA8X8_LUMA, INTER8X8_LUMA), which it takes in capitals, exactly; "
         "x264 would encode with flat 16 instead\n"},
        {{"convert", "blanks.txt", "o.txt", "--to", "mpeg2enc"},
         "pellavo-cli: blanks.txt: mpeg2enc would not read this file: line 2, intra row 0: "
         "values separated by blanks; mpeg2enc takes commas between them; mpeg2enc would "
         "encode with its default matrices instead\n"},
        // Delimited text would read this one: only --from text says it should.
        {{"convert", "tabs.txt", "o.txt", "--to", "mpeg2enc"},
         "pellavo-cli: tabs.txt: mpeg2enc would not read this file: line 1, intra row 0: "
         "values separated by blanks; mpeg2enc takes commas between them; mpeg2enc would "
         "encode with its default matrices instead. To read its values as delimited text, give "
         "--from text\n"},
        {{"convert", "one.txt", "sub/o.xcm", "--from", "values-intra"},
         "pellavo-cli: note: one.txt: one matrix: the inter matrix is the MPEG default\n"
         "pellavo-cli: sub/o.xcm: cannot write: No such file or directory\n"},
    };
    // Each failure exits 1 with nothing on stdout. The last case's stderr holds a note line before
    // the error line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        const TRun run = Cli(c.Args);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, "");
    }
    // None of the failing converts left o.txt behind, though both the blanks case and the tabs
    // case named it as output.
    EXPECT_FALSE(std::filesystem::exists(Dir.File("o.txt")));
    // Given --from text, the same tab-separated file is read as its pair mapped by
    // PairForMpegEncoders.
    const TRun asText = Cli({"show", "tabs.txt", "--from", "text"});
    EXPECT_EQ(asText.Exit, 0);
    EXPECT_EQ(asText.Out, "Format: text\n" + Grid(PairForMpegEncoders(SmallPair())));
    // A file that is no matrix file is tried as a video file; the message gives both reasons.
    const TRun noise = Cli({"show", "noise.bin"});
    EXPECT_EQ(noise.Exit, 1);
    // Only the start of the message is pinned, because the reason the video reader gives follows
    // it.
    EXPECT_EQ(noise.Err.rfind("pellavo-cli: noise.bin: Not a matrix file (300 bytes that are not "
                              "text; a matrix file holds exactly 128), nor a video file whose "
                              "matrices can be read (",
                              0),
              0u)
        << noise.Err;
    // One newline means both reasons share a single line.
    EXPECT_EQ(std::count(noise.Err.begin(), noise.Err.end(), '\n'), 1);
}

TEST_F(CliTest, FfmpegArgsPrintsOneLineOfTheTwoOptions) {
    const TRun run = Cli({"ffmpeg-args", Write("m.xcm", Bytes(SmallPair()))});
    EXPECT_EQ(run.Exit, 0);
    // The line is exactly the library's FormatFfmpegOptions output plus a newline.
    EXPECT_EQ(run.Out, FormatFfmpegOptions(SmallPair()) + "\n");
    // The line must also begin with the intra option and 8,1,2,3, which pins the option order and
    // the first values apart from FormatFfmpegOptions.
    EXPECT_EQ(run.Out.find("-intra_matrix 8,1,2,3,"), 0u);
}

TEST_F(CliTest, FfmpegArgsForOneEncoder) {
    const std::string pairFile = Write("m.xcm", Bytes(SmallPair()));
    const std::string list = Dir.File("lists.txt");
    // For libx265, -o names the scaling-list file to write, and the printed line refers to that
    // path.
    const TRun x265 = Cli({"ffmpeg-args", pairFile, "--codec", "libx265", "-o", list});
    EXPECT_EQ(x265.Exit, 0) << x265.Err;
    EXPECT_EQ(x265.Out, "-c:v libx265 -x265-params scaling-list=" + list + "\n");
    // The list file's content is the library's x265 formatting of the pair.
    EXPECT_EQ(ReadBytes(list), FormatX265ScalingList(SmallPair()));
    // The x265 file itself names itself; a path the line cannot carry writes nothing.
    EXPECT_EQ(Cli({"ffmpeg-args", list, "--codec", "libx265"}).Out,
              "-c:v libx265 -x265-params scaling-list=" + list + "\n");
    // The name differs from the working one only by its colon. Exit 1 and no file show that the
    // refusal comes before anything is written.
    const TRun colon = Cli({"ffmpeg-args", pairFile, "--codec", "libx265", "-o", Dir.File("a:b")});
    EXPECT_EQ(colon.Exit, 1);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("a:b")));

    const TRun x264 = Cli({"ffmpeg-args", pairFile, "--codec", "libx264", "--profile", "main"});
    EXPECT_EQ(x264.Exit, 0);
    // The expected line is the one built with an empty third argument, so the main profile given
    // on the command line does not change it.
    EXPECT_EQ(x264.Out, FormatFfmpegLine(SmallPair(), TFfmpegCodec::Libx264, "").Line + "\n");
    EXPECT_EQ(x264.Err, "pellavo-cli: warning: libx264 makes a High profile stream when it is "
                        "given matrices: -profile:v main would be overridden without a word, so "
                        "the line asks for high\n");
    // libx265 without -o, -o with libx264, and --profile without --codec are all usage errors.
    const TRun noFile = Cli({"ffmpeg-args", pairFile, "--codec", "libx265"});
    EXPECT_EQ(noFile.Exit, 2);
    EXPECT_EQ(Cli({"ffmpeg-args", pairFile, "--codec", "libx264", "-o", list}).Exit, 2);
    EXPECT_EQ(Cli({"ffmpeg-args", pairFile, "--profile", "main"}).Exit, 2);
}

TEST_F(CliTest, RenderDrawsBothSurfacesAndTheScanBars) {
    Write("m.xcm", Bytes(SmallPair()));
    // The first render is made without --autoscale and the second with it; the two pictures are
    // compared below.
    ASSERT_EQ(Cli({"render", "m.xcm", "-o", "plain.png"}).Exit, 0);
    const TRun scaled = Cli({"render", "m.xcm", "-o", "scaled.png", "--autoscale"});
    ASSERT_EQ(scaled.Exit, 0);
    EXPECT_EQ(scaled.Out + scaled.Err, "");
    const QImage plain(QString::fromStdString(Dir.File("plain.png")));
    const QImage fitted(QString::fromStdString(Dir.File("scaled.png")));
    // The layout regions below are fixed offsets, so they hold only for this 680 x 664 size.
    ASSERT_EQ(plain.size(), QSize(680, 664));
    // --autoscale must change the picture.
    EXPECT_NE(plain, fitted);
    // Each surface, each bar picture and each scan path put colour where the ground is white.
    const QRect parts[] = {{12, 24, 321, 321},   {356, 24, 321, 321},  {8, 371, 257, 129},
                           {266, 371, 129, 129}, {396, 371, 257, 129}, {8, 518, 257, 129}};
    // Each region is counted pixel by pixel, bounds included, for pixels that are not pure white.
    for (const QRect& part : parts) {
        int drawn = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                drawn += plain.pixel(x, y) != qRgb(255, 255, 255);
        // More than 1/40 of a region must be drawn. For a 321 x 321 surface that is more than
        // 103041 / 40 = 2576 pixels.
        EXPECT_GT(drawn, part.width() * part.height() / 40) << part.x() << "," << part.y();
    }
    // A missing folder gives its own message naming the picture.
    EXPECT_EQ(Cli({"render", "m.xcm", "-o", "nofolder/p.png"}).Err,
              "pellavo-cli: nofolder/p.png: cannot write the picture: No such file or directory\n");
}

TEST_F(CliTest, PicturesAreWrittenAsEveryFileIsAndNeverOverAPipeOrThroughALoop) {
    // 128 bytes of 0x10, a valid binary pair for all three commands.
    Write("m.xcm", std::string(128, '\x10'));
    // A named pipe and a two-link symlink cycle are the targets that every picture-writing command
    // must refuse.
    ASSERT_EQ(::mkfifo(Dir.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("loop-b", Dir.File("loop-a"));
    std::filesystem::create_symlink("loop-a", Dir.File("loop-b"));
    // OUT marks the output argument, which is replaced with each target in turn.
    const std::vector<std::vector<std::string>> commands = {
        {"render", "m.xcm", "-o", "OUT"},
        {"thumbnail", "m.xcm", "OUT", "64"},
        {"preview", "m.xcm", "-o", "OUT"},
    };
    const std::pair<std::string, std::string> refused[] = {
        {"fifo", "Not a regular file: a named pipe"},
        {"loop-a", "Too many levels of symbolic links"},
    };
    // command is copied, so replacing OUT changes only this copy, never the list.
    for (std::vector<std::string> command : commands) {
        SCOPED_TRACE(command[0]);
        // out stays valid for the whole iteration because the vector is never resized.
        const auto out = std::find(command.begin(), command.end(), "OUT");
        for (const auto& [target, reason] : refused) {
            *out = target;
            const TRun run = Cli(command);
            EXPECT_EQ(run.Exit, 1);
            // Each command's message names the target and says it cannot write; the kind of file
            // named after that varies by command.
            EXPECT_NE(run.Err.find(target + ": cannot write the "), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find(": " + reason + "\n"), std::string::npos) << run.Err;
        }
        // After every refusal the pipe is still a pipe and the link is still a link, so nothing
        // was put in their place.
        EXPECT_TRUE(std::filesystem::is_fifo(Dir.File("fifo")));
        EXPECT_TRUE(std::filesystem::is_symlink(Dir.File("loop-a")));
        // A hard-linked picture stays one file under both names.
        Write("linked.png", "old");
        // The second name is removed first, because it is left over from the previous command and
        // create_hard_link fails on an existing path.
        std::filesystem::remove(Dir.File("other-name.png"));
        std::filesystem::create_hard_link(Dir.File("linked.png"), Dir.File("other-name.png"));
        *out = "linked.png";
        EXPECT_EQ(Cli(command).Exit, 0);
        // PNG files carry "PNG" in bytes 1..3, so the new picture is visible through the other
        // name.
        EXPECT_EQ(ReadBytes(Dir.File("other-name.png")).substr(1, 3), "PNG");
        // A link count of 2 means the same file was rewritten, not replaced by a new one under the
        // name.
        EXPECT_EQ(std::filesystem::hard_link_count(Dir.File("linked.png")), 2u);
    }
}

TEST_F(CliTest, IniStoreIsListedReadAndWrittenAsTheDialogsDo) {
    // The store starts with an unrelated section and one read-only entry whose stored name has a
    // $$ in front.
    Write("T.ini", "[Other]\nKey=1\n[Tools.QuantizeMatrix]\nCount=1\nName0=\"$$MPEG\"\n"
                   "ReadOnly0=1\n");
    Write("m.xcm", Bytes(SmallPair()));
    EXPECT_EQ(Cli({"ini", "write", "T.ini", "zebra", "m.xcm"}).Exit, 0);
    EXPECT_EQ(Cli({"ini", "write", "T.ini", "apple", "m.xcm"}).Exit, 0);
    const TRun list = Cli({"ini", "list", "T.ini"});
    EXPECT_EQ(list.Exit, 0);
    // apple, MPEG, zebra is alphabetical only when case is ignored. MPEG is listed without its $$
    // and marked read-only.
    EXPECT_EQ(list.Out, "apple\nMPEG  (read-only)\nzebra\n");
    // Looking up ZEBRA finds the entry written as zebra.
    const TRun read = Cli({"ini", "read", "T.ini", "ZEBRA"});
    EXPECT_EQ(read.Out, Grid(SmallPair()));

    const std::string before = ReadBytes(Dir.File("T.ini"));
    // The name mpeg matches the read-only entry stored as MPEG.
    const TRun refused = Cli({"ini", "write", "T.ini", "mpeg", "m.xcm"});
    EXPECT_EQ(refused.Exit, 1);
    EXPECT_EQ(refused.Err, "pellavo-cli: T.ini: the entry 'mpeg' is a program's default, and "
                           "therefore read-only; give --overwrite-read-only to overwrite it\n");
    // After the refusal the file is byte for byte unchanged.
    EXPECT_EQ(ReadBytes(Dir.File("T.ini")), before);
    EXPECT_EQ(Cli({"ini", "write", "T.ini", "mpeg", "m.xcm", "--overwrite-read-only"}).Exit, 0);
    const std::string after = ReadBytes(Dir.File("T.ini"));
    // The other section stays at the start of the file.
    EXPECT_EQ(after.find("[Other]\nKey=1\n"), 0u);
    // The entry keeps its name and read-only keys, and its values follow them. The first intra row
    // stored is 8 0 2 3 4 5 6 7.
    EXPECT_NE(after.find("Name0=\"$$MPEG\"\nReadOnly0=1\nIntra0_0=8 0 2 3 4 5 6 7\n"),
              std::string::npos);
    // Reading the entry back to binary gives the pair exactly.
    EXPECT_EQ(Cli({"ini", "read", "T.ini", "MPEG", "-o", "e.xcm"}).Exit, 0);
    EXPECT_EQ(ReadBytes(Dir.File("e.xcm")), Bytes(SmallPair()));
    EXPECT_EQ(Cli({"ini", "read", "T.ini", "pear"}).Err,
              "pellavo-cli: T.ini: no entry named 'pear'\n");
}

TEST_F(CliTest, AnInPlaceSaveKilledHalfWayIsPutBackByTheNextCommandWhichSaysSo) {
    // The content that the interrupted save must not lose.
    const std::string old = "[Tools.QuantizeMatrix]\nCount=1\nName0=\"kept\"\n";
    Write("T.ini", old);
    // The second name shows whether recovery restores the same file or creates a new one under
    // T.ini.
    std::filesystem::create_hard_link(Dir.File("T.ini"), Dir.File("link.ini"));
    const pid_t child = ::fork();
    if (child == 0) {
        // The hook kills the child once the write is half done. SIGKILL cannot be caught, so no
        // cleanup of the child runs.
        SetAtomicWriteFaultForTesting([](TAtomicWriteStep step) {
            if (step == TAtomicWriteStep::HalfWritten)
                ::raise(SIGKILL);
            return std::string();
        });
        ::_exit(WriteFileAtomically(Dir.File("T.ini"), std::string(4096, ';')).Ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child died by a signal, so the hook fired and WriteFileAtomically never returned.
    ASSERT_TRUE(WIFSIGNALED(status));
    // T.ini no longer holds the old content, so there is something to recover.
    ASSERT_NE(ReadBytes(Dir.File("T.ini")), old);

    // The next command that reads the store puts the earlier content back before listing it.
    const TRun list = Cli({"ini", "list", "T.ini"});
    EXPECT_EQ(list.Exit, 0);
    EXPECT_EQ(list.Out, "kept\n");
    EXPECT_EQ(list.Err, "pellavo-cli: T.ini: a save was interrupted before it ended; the file's "
                        "earlier content has been put back.\n");
    // link.ini holds the old content too, so it was restored into the same file.
    EXPECT_EQ(ReadBytes(Dir.File("link.ini")), old);
}

TEST_F(CliTest, ARegistryNameThatIsNotUtf8IsReadInTheEncodersCodePage) {
    const std::string prefix = Dir.File("prefix");
    std::filesystem::create_directories(prefix);
    // A minimal hive holding only the retail key, with no values yet.
    WriteBytes(prefix + "/user.reg", "WINE REGISTRY Version 2\n;; All keys relative to "
                                     "\\\\User\\\\S-1-5-21\n\n#arch=win64\n\n[Software\\\\Custom "
                                     "Technology\\\\Cinema Craft Encoder SP] 1600000000\n");
    // A file name with a byte that is not valid UTF-8, given to the CLI as it is.
    Write("caf\xE9.xcm", Bytes(SmallPair()));
    // The entry name given also contains bytes that are not valid UTF-8.
    EXPECT_EQ(Cli({"registry", "write", "retail", "Caf\xE9 \x80", "caf\xE9.xcm"}).Exit, 0);
    // The name is listed in UTF-8, as bytes different from those that were written.
    EXPECT_EQ(Cli({"registry", "list", "retail"}).Out, "Caf\xC3\xA9 \xE2\x82\xAC\n");
}

TEST_F(CliTest, APictureWhoseNameIsNotUtf8IsTheOneThePreviewReads) {
    // A 64 x 48 picture, so the size shown in the output can be checked.
    QImage image(64, 48, QImage::Format_RGB888);
    image.fill(Qt::darkCyan);
    // It is saved under a plain name and then renamed, so the save does not have to handle the
    // non-UTF-8 name.
    ASSERT_TRUE(image.save(QString::fromStdString(Dir.File("made.png"))));
    std::filesystem::rename(Dir.File("made.png"), Dir.File("pic\xFF.png"));
    // A video fixture under a non-UTF-8 name, read as a picture at a given time.
    std::filesystem::copy_file(PELLAVO_TEST_DATA "/streams/mpeg2-a.m2v", Dir.File("clip\xFF.m2v"));
    Write("m.xcm", Bytes(SmallPair()));
    const struct {
        // The video case adds @0 to pick a time. Only the start of the output, up to the size for
        // the picture, is compared.
        std::string Picture, Shown;
    } cases[] = {{"pic\xFF.png", "picture: pic\xFF.png, 64 x 48"},
                 {"clip\xFF.m2v@0", "picture: clip\xFF.m2v at 0 s, "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Picture);
        const TRun run = Cli({"preview", "m.xcm", "--picture", c.Picture});
        EXPECT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(run.Out.substr(0, c.Shown.size()), c.Shown);
    }
}

TEST_F(CliTest, RegistryStoreFollowsTheDialogsRulesAndWaitsForWine) {
    const std::string prefix = Dir.File("prefix");
    std::filesystem::create_directories(prefix);
    // All registry commands below read and write this file.
    const std::string hive = prefix + "/user.reg";
    WriteBytes(hive, "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n\n"
                     "#arch=win64\n\n[Software\\\\Custom Technology\\\\Cinema Craft Encoder SP] "
                     "1600000000\n");
    Write("m.xcm", Bytes(SmallPair()));
    TMatrixPair large = SmallPair();
    // Index 127 set to 128 is the one value above 127.
    large[127] = 128;
    Write("large.xcm", Bytes(large));

    // There is no trial key in the hive, so listing it fails with exit 1.
    const TRun missing = Cli({"registry", "list", "trial"});
    EXPECT_EQ(missing.Exit, 1);
    EXPECT_EQ(missing.Err, "pellavo-cli: 'CCE SP Trial' path does not exist in registry.\n");

    EXPECT_EQ(Cli({"registry", "write", "retail", "My pair", "m.xcm"}).Exit, 0);
    // Without --allow-large the write exits 1, and the entry is absent from the listing further
    // down.
    const TRun warned = Cli({"registry", "write", "retail", "Big", "large.xcm"});
    EXPECT_EQ(warned.Exit, 1);
    EXPECT_EQ(warned.Err, "pellavo-cli: CCE may not be able to handle values > 127! Nothing was "
                          "written; give --allow-large to write anyway.\n");
    EXPECT_EQ(Cli({"registry", "write", "retail", "Big", "large.xcm", "--allow-large"}).Exit, 0);
    // Both retail editions reach one key.
    EXPECT_EQ(Cli({"registry", "list", "retail-premiere"}).Out, "Big\nMy pair\n");
    EXPECT_EQ(Cli({"registry", "read", "retail", "My pair"}).Out, Grid(SmallPair()));

    // A running wineserver holds the registry: nothing is written.
    const std::string server = Dir.File("srv");
    // The prefix's wineserver file holds srv, the name of the folder made in the scratch folder
    // below.
    WriteBytes(prefix + "/wineserver", "srv\n");
    struct stat info {};
    ASSERT_EQ(::stat(prefix.c_str(), &info), 0);
    char serverDir[64];
    // The lock folder is named from the prefix's device and inode in hex, so it matches only this
    // prefix.
    std::snprintf(serverDir, sizeof serverDir, "/server-%llx-%llx",
                  static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::filesystem::create_directories(server + serverDir);
    // The lock is held by the test process for the whole run, so the child sees it held by another
    // process.
    const int lock = ::open((server + serverDir + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
    struct flock region {};
    // l_start and l_len stay 0, which covers the whole file. F_SETLK fails at once instead of
    // waiting if the lock cannot be taken.
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(lock, F_SETLK, &region), 0);
    // TMPDIR points at the scratch folder, under which the srv folder was made.
    Env["TMPDIR"] = Dir.Path.string();
    const std::string before = ReadBytes(hive);
    const TRun refused = Cli({"registry", "write", "retail", "Late", "m.xcm"});
    ::close(lock);
    EXPECT_EQ(refused.Exit, 1);
    // Only the start is pinned; the message goes on after naming the prefix.
    EXPECT_EQ(refused.Err.rfind("pellavo-cli: Unable to write registry key. Wine is running for "
                                "the prefix",
                                0),
              0u)
        << refused.Err;
    // The hive is unchanged, so nothing was written while the lock was held.
    EXPECT_EQ(ReadBytes(hive), before);
}

// The libraries' log never reaches stderr: nothing on a success, the program's own notes where
// they matter, and one line on an error.
TEST_F(CliTest, PreviewStderrHoldsOnlyTheProgramsOwnLines) {
    // MpegTemplate as a binary file; previewing it must leave stderr empty.
    Write("mpeg.xcm", Bytes(MpegTemplate));
    TMatrixPair ones{};
    ones.fill(1);
    // All ones, except the DC entry, which keeps IntraDcValue.
    ones[IntraOffset] = IntraDcValue;
    Write("ones.xcm", Bytes(ones)); // clips coefficients at the finest scale
    Write("bad.mp4", "x");          // too short for the MP4 reader, which complains
    TRun run = Cli({"preview", "mpeg.xcm"});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Err, "");
    run = Cli({"preview", "ones.xcm", "--qscale", "1"});
    EXPECT_EQ(run.Exit, 0);
    // The count of clipped coefficients varies, so it is matched as any number of digits.
    EXPECT_TRUE(std::regex_match(
        run.Err, std::regex("pellavo-cli: note: ones\\.xcm: the encoder clipped [0-9]+ DCT "
                            "coefficients to the range the stream can code: a matrix value is too "
                            "small for quantiser scale 1\n")))
        << run.Err;
    // A failed picture read gives exactly one line, with the reader's reason in brackets.
    run = Cli({"preview", "mpeg.xcm", "--picture", "bad.mp4@0"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "pellavo-cli: Cannot open bad.mp4: Invalid data found when processing "
                       "input (moov atom not found)\n");
}

} // namespace
} // namespace pellavo
