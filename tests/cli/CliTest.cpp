// Runs the built pellavo-cli as a user would and checks exit codes and exact outputs.
#include "core/EncoderFormats.h"
#include "core/MatrixFile.h"

#include "core/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <regex>

namespace pellavo {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

struct TRun {
    int Exit = -1;
    std::string Out;
    std::string Err;
};

class CliTest : public ::testing::Test {
protected:
    TTempDir Dir;
    std::map<std::string, std::string> Env{{"WINEPREFIX", Dir.File("prefix")}};

    // Runs pellavo-cli with the arguments in the scratch folder.
    TRun Cli(const std::vector<std::string>& args) {
        const std::string out = Dir.File(".out"), err = Dir.File(".err");
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(Dir.Path.c_str()) != 0)
                ::_exit(126);
            for (const auto& [name, value] : Env)
                ::setenv(name.c_str(), value.c_str(), 1);
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(outFd, 1);
            ::dup2(errFd, 2);
            std::vector<char*> argv{const_cast<char*>(PELLAVO_CLI)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(PELLAVO_CLI, argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        WriteBytes(Dir.File(name), bytes);
        return name;
    }
};

// Values below 128 (the registry store warns above 127), all different but the intra DC.
TMatrixPair SmallPair() {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < 128; ++i)
        pair[i] = static_cast<std::uint8_t>(i);
    pair[IntraOffset] = IntraDcValue;
    pair[IntraOffset + 1] = 0; // a 128-byte file may hold it; the grid shows 1
    return pair;
}

std::string Bytes(const TMatrixPair& pair) {
    return std::string(pair.begin(), pair.end());
}

std::string Grid(const TMatrixPair& pair) {
    std::string text;
    for (std::size_t half = 0; half < 2; ++half) {
        text += half == 0 ? "Intra matrix:\n" : "Inter matrix:\n";
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const std::string value = std::to_string(pair[64 * half + 8 * row + column]);
                text += std::string(4 - value.size(), ' ') + value;
            }
            text += "\n";
        }
    }
    return text;
}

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
         "mpeg2enc, x264, text, values-intra, values-inter)\nTry 'pellavo-cli convert --help'.\n"},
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Err);
        const TRun run = Cli(c.Args);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, "");
    }
    for (const char* command : {"show", "convert", "ffmpeg-args", "render", "ini", "registry"}) {
        const TRun help = Cli({command, "--help"});
        EXPECT_EQ(help.Exit, 0);
        EXPECT_EQ(help.Out.rfind(std::string("Usage: pellavo-cli ") + command, 0), 0u) << command;
        EXPECT_NE(help.Out.find("Exit status: 0 on success"), std::string::npos) << command;
    }
}

TEST_F(CliTest, ShowPrintsTheFormatAndBothGridsAsTheFileHoldsThem) {
    const TRun run = Cli({"show", Write("m.xcm", Bytes(SmallPair()))});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Out, "Format: binary\n" + Grid(SmallPair()));
    EXPECT_EQ(run.Err, "");

    // What the file holds but the pair does not use is noted on stderr.
    const TRun noted =
        Cli({"show", Write("m.cfg", "INTRA4X4_LUMA 0\n" + FormatX264Cqm(SmallPair()))});
    EXPECT_EQ(noted.Exit, 0);
    EXPECT_EQ(noted.Out, "Format: x264\n" + Grid(ShownPair(SmallPair())));
    EXPECT_EQ(noted.Err, "pellavo-cli: note: m.cfg: ignored INTRA4X4_LUMA: only the 8x8 luma "
                         "lists make the pair\n");
}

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
        const TMatrixFormat format = FormatFromName(c.Format).value();
        EXPECT_EQ(ReadBytes(Dir.File(c.Out)), FormatPairAs(pair, format));
        // Back to 128 bytes: the file's extension decides, the content tells the format.
        const TRun back = Cli({"convert", c.Out, "back.qmatrix", "--from", c.Format});
        ASSERT_EQ(back.Exit, 0) << back.Err;
        TMatrixPair expected = format == TMatrixFormat::Binary || format == TMatrixFormat::Text
                                   ? pair
                                   : ShownPair(pair);
        if (format == TMatrixFormat::ValuesIntra)
            std::copy(MpegTemplate.begin() + 64, MpegTemplate.end(), expected.begin() + 64);
        if (format == TMatrixFormat::ValuesInter)
            std::copy(MpegTemplate.begin(), MpegTemplate.begin() + 64, expected.begin());
        EXPECT_EQ(ReadBytes(Dir.File("back.qmatrix")), Bytes(expected));
    }
    EXPECT_EQ(Cli({"convert", "o.mpeg2enc", "o2.cfg"}).Exit, 0);
    EXPECT_EQ(ReadBytes(Dir.File("o2.cfg")), FormatX264Cqm(pair));
}

TEST_F(CliTest, FilesThatCannotBeReadFailWithOneLineAndExitOne) {
    Write("one.txt", FormatPairAs(SmallPair(), TMatrixFormat::ValuesInter));
    Write("bad.cfg", "INTRA8X8_LUMA\n 1 2 3\nINTER8X8_LUMA 0");
    Write("noise.bin", std::string(300, '\x01'));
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
        {{"convert", "one.txt", "sub/o.xcm", "--from", "values-intra"},
         "pellavo-cli: note: one.txt: one matrix: the inter matrix is the MPEG default\n"
         "pellavo-cli: sub/o.xcm: cannot write: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        const TRun run = Cli(c.Args);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, "");
    }
    // A file that is no matrix file is tried as a video file; the message gives both reasons.
    const TRun noise = Cli({"show", "noise.bin"});
    EXPECT_EQ(noise.Exit, 1);
    EXPECT_EQ(noise.Err.rfind("pellavo-cli: noise.bin: Not a matrix file (300 bytes that are not "
                              "text; a matrix file holds exactly 128), nor a video file whose "
                              "matrices can be read (",
                              0),
              0u)
        << noise.Err;
    EXPECT_EQ(std::count(noise.Err.begin(), noise.Err.end(), '\n'), 1);
}

TEST_F(CliTest, FfmpegArgsPrintsOneLineOfTheTwoOptions) {
    const TRun run = Cli({"ffmpeg-args", Write("m.xcm", Bytes(SmallPair()))});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Out, FormatFfmpegOptions(SmallPair()) + "\n");
    EXPECT_EQ(run.Out.find("-intra_matrix 8,1,2,3,"), 0u);
}

TEST_F(CliTest, RenderDrawsBothSurfacesAndTheScanBars) {
    Write("m.xcm", Bytes(SmallPair()));
    ASSERT_EQ(Cli({"render", "m.xcm", "-o", "plain.png"}).Exit, 0);
    const TRun scaled = Cli({"render", "m.xcm", "-o", "scaled.png", "--autoscale"});
    ASSERT_EQ(scaled.Exit, 0);
    EXPECT_EQ(scaled.Out + scaled.Err, "");
    const QImage plain(QString::fromStdString(Dir.File("plain.png")));
    const QImage fitted(QString::fromStdString(Dir.File("scaled.png")));
    ASSERT_EQ(plain.size(), QSize(680, 664));
    EXPECT_NE(plain, fitted);
    // Each surface, each bar picture and each scan path put colour where the ground is white.
    const QRect parts[] = {{12, 24, 321, 321},   {356, 24, 321, 321},  {8, 371, 257, 129},
                           {266, 371, 129, 129}, {396, 371, 257, 129}, {8, 518, 257, 129}};
    for (const QRect& part : parts) {
        int drawn = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                drawn += plain.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(drawn, part.width() * part.height() / 40) << part.x() << "," << part.y();
    }
    EXPECT_EQ(Cli({"render", "m.xcm", "-o", "nofolder/p.png"}).Err,
              "pellavo-cli: nofolder/p.png: cannot write the picture\n");
}

TEST_F(CliTest, IniStoreIsListedReadAndWrittenAsTheDialogsDo) {
    Write("T.ini", "[Other]\nKey=1\n[Tools.QuantizeMatrix]\nCount=1\nName0=\"$$MPEG\"\n"
                   "ReadOnly0=1\n");
    Write("m.xcm", Bytes(SmallPair()));
    EXPECT_EQ(Cli({"ini", "write", "T.ini", "zebra", "m.xcm"}).Exit, 0);
    EXPECT_EQ(Cli({"ini", "write", "T.ini", "apple", "m.xcm"}).Exit, 0);
    const TRun list = Cli({"ini", "list", "T.ini"});
    EXPECT_EQ(list.Exit, 0);
    EXPECT_EQ(list.Out, "apple\nMPEG  (read-only)\nzebra\n");
    const TRun read = Cli({"ini", "read", "T.ini", "ZEBRA"});
    EXPECT_EQ(read.Out, Grid(SmallPair()));

    const std::string before = ReadBytes(Dir.File("T.ini"));
    const TRun refused = Cli({"ini", "write", "T.ini", "mpeg", "m.xcm"});
    EXPECT_EQ(refused.Exit, 1);
    EXPECT_EQ(refused.Err, "pellavo-cli: T.ini: the entry 'mpeg' is a program's default, and "
                           "therefore read-only; give --overwrite-read-only to overwrite it\n");
    EXPECT_EQ(ReadBytes(Dir.File("T.ini")), before);
    EXPECT_EQ(Cli({"ini", "write", "T.ini", "mpeg", "m.xcm", "--overwrite-read-only"}).Exit, 0);
    const std::string after = ReadBytes(Dir.File("T.ini"));
    EXPECT_EQ(after.find("[Other]\nKey=1\n"), 0u);
    EXPECT_NE(after.find("Name0=\"$$MPEG\"\nReadOnly0=1\nIntra0_0=8 0 2 3 4 5 6 7\n"),
              std::string::npos);
    EXPECT_EQ(Cli({"ini", "read", "T.ini", "MPEG", "-o", "e.xcm"}).Exit, 0);
    EXPECT_EQ(ReadBytes(Dir.File("e.xcm")), Bytes(SmallPair()));
    EXPECT_EQ(Cli({"ini", "read", "T.ini", "pear"}).Err,
              "pellavo-cli: T.ini: no entry named 'pear'\n");
}

TEST_F(CliTest, RegistryStoreFollowsTheDialogsRulesAndWaitsForWine) {
    const std::string prefix = Dir.File("prefix");
    std::filesystem::create_directories(prefix);
    const std::string hive = prefix + "/user.reg";
    WriteBytes(hive, "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n\n"
                     "#arch=win64\n\n[Software\\\\Custom Technology\\\\Cinema Craft Encoder SP] "
                     "1600000000\n");
    Write("m.xcm", Bytes(SmallPair()));
    TMatrixPair large = SmallPair();
    large[127] = 128;
    Write("large.xcm", Bytes(large));

    const TRun missing = Cli({"registry", "list", "trial"});
    EXPECT_EQ(missing.Exit, 1);
    EXPECT_EQ(missing.Err, "pellavo-cli: 'CCE SP Trial' path does not exist in registry.\n");

    EXPECT_EQ(Cli({"registry", "write", "retail", "My pair", "m.xcm"}).Exit, 0);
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
    WriteBytes(prefix + "/wineserver", "srv\n");
    struct stat info {};
    ASSERT_EQ(::stat(prefix.c_str(), &info), 0);
    char serverDir[64];
    std::snprintf(serverDir, sizeof serverDir, "/server-%llx-%llx",
                  static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::filesystem::create_directories(server + serverDir);
    const int lock = ::open((server + serverDir + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(lock, F_SETLK, &region), 0);
    Env["TMPDIR"] = Dir.Path.string();
    const std::string before = ReadBytes(hive);
    const TRun refused = Cli({"registry", "write", "retail", "Late", "m.xcm"});
    ::close(lock);
    EXPECT_EQ(refused.Exit, 1);
    EXPECT_EQ(refused.Err.rfind("pellavo-cli: Unable to write registry key. Wine is running for "
                                "the prefix",
                                0),
              0u)
        << refused.Err;
    EXPECT_EQ(ReadBytes(hive), before);
}

// The libraries' log never reaches stderr: nothing on a success, the program's own notes where
// they matter, and one line on an error.
TEST_F(CliTest, PreviewStderrHoldsOnlyTheProgramsOwnLines) {
    Write("mpeg.xcm", Bytes(MpegTemplate));
    TMatrixPair ones{};
    ones.fill(1);
    ones[IntraOffset] = IntraDcValue;
    Write("ones.xcm", Bytes(ones)); // clips coefficients at the finest scale
    Write("bad.mp4", "x");          // too short for the MP4 reader, which complains
    TRun run = Cli({"preview", "mpeg.xcm"});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Err, "");
    run = Cli({"preview", "ones.xcm", "--qscale", "1"});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(std::regex_match(
        run.Err, std::regex("pellavo-cli: note: ones\\.xcm: the encoder clipped [0-9]+ DCT "
                            "coefficients to the range the stream can code: a matrix value is too "
                            "small for quantiser scale 1\n")))
        << run.Err;
    run = Cli({"preview", "mpeg.xcm", "--picture", "bad.mp4@0"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "pellavo-cli: Cannot open bad.mp4: Invalid data found when processing "
                       "input (moov atom not found)\n");
}

} // namespace
} // namespace pellavo
