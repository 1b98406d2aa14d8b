// pellavo-cli extract: the matrices a video file was encoded with.
#include "cli/CliCommand.h"
#include "cli/PairPrint.h"
#include "core/MatrixFile.h"
#include "media/MediaError.h"
#include "media/StreamMatrices.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>

namespace pellavo::cli {

namespace {
const char* const ExtractHelp =
    "Usage: pellavo-cli extract VIDEO [--all] [-o OUT]\n"
    "\n"
    "Reads the quantization matrices a video file was encoded with out of its stream headers:\n"
    "MPEG-1 and MPEG-2 video (sequence header and quant matrix extension), MPEG-4 part 2 (the\n"
    "video object layer header) and H.264 (the 8x8 luma scaling lists of the sequence and\n"
    "picture parameter sets). Elementary streams, MPEG program and transport streams, AVI, MP4\n"
    "and Matroska files are read; nothing is decoded.\n"
    "\n"
    "Each pair is printed as two 8x8 grids (intra, then inter, row by row), with the codec and\n"
    "where in the file it is first used. A stream that carries no matrices uses the standard's\n"
    "defaults, and the output says so.\n"
    "\n"
    "Options:\n"
    "  --all          every distinct pair the stream uses, in order of first use (reads the\n"
    "                 whole file); without it the command stops at the first pair\n"
    "  -o, --output OUT\n"
    "                 write the pair to the 128-byte matrix file OUT instead of printing it;\n"
    "                 with --all every pair is written, numbered: OUT-1.xcm, OUT-2.xcm, ...\n"
    "  -h, --help     show this text\n"
    "\n"
    "Exit status: 0 on success, 1 if the file cannot be read or holds no such video stream,\n"
    "2 on a usage error.\n"
    "\n"
    "Example:\n"
    "  pellavo-cli extract movie.mpg -o movie.xcm\n";

struct TExtractArgs {
    std::string Video;
    std::string Output;
    bool All = false;
};

// The arguments, or the usage error's text in `error`.
std::optional<TExtractArgs> ParseArgs(const std::vector<std::string>& args, std::string& error) {
    TExtractArgs parsed;
    bool optionsEnded = false;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--all") {
            parsed.All = true;
        } else if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
            const bool joined = arg.size() > 8;
            if (!joined && i + 1 < args.size())
                parsed.Output = args[++i];
            else if (joined)
                parsed.Output = arg.substr(9);
            if (parsed.Output.empty()) {
                error = "option '" + arg.substr(0, 8) + "' needs a file name";
                return std::nullopt;
            }
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    if (positional.size() != 1) {
        error = positional.empty() ? "no video file given" : "more than one video file given";
        return std::nullopt;
    }
    parsed.Video = positional.front();
    return parsed;
}

std::string PositionText(const media::TStreamPair& pair) {
    std::string text;
    if (pair.BytePosition >= 0)
        text = "byte " + std::to_string(pair.BytePosition);
    if (pair.Seconds >= 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f s", pair.Seconds);
        text += (text.empty() ? "" : ", ") + std::string(seconds);
    }
    return text.empty() ? "an unknown position" : text;
}

void PrintPair(std::ostream& out, const media::TStreamPair& pair, std::size_t number) {
    out << "Pair " << number << ": " << pair.Codec << ", first used at " << PositionText(pair)
        << "\n";
    if (pair.Defaults)
        out << "Note: the stream carries no matrices; the standard's defaults apply.\n";
    if (!pair.Note.empty())
        out << "Note: " << pair.Note << "\n";
    PrintPairGrids(out, pair.Pair);
}

// OUT for a single pair; OUT with "-N" before its extension for numbered ones.
std::string NumberedName(const std::string& output, std::size_t number) {
    const std::filesystem::path path(output);
    std::filesystem::path numbered = path.parent_path() / path.stem();
    numbered += "-" + std::to_string(number);
    numbered += path.extension();
    return numbered.string();
}

int WritePairs(TCliIo& io, const TExtractArgs& args, const media::TStreamScanResult& scan) {
    for (std::size_t i = 0; i < scan.Pairs.size(); ++i) {
        const std::string name = args.All ? NumberedName(args.Output, i + 1) : args.Output;
        const TWriteResult written = WriteMatrixBlock(name, scan.Pairs[i].Pair);
        if (!written.Ok)
            return Failure(io, "cannot write \"" + name + "\": " + written.Error);
    }
    return ExitOk;
}

int RunExtract(const std::vector<std::string>& rawArgs, TCliIo& io) {
    std::string error;
    const std::optional<TExtractArgs> args = ParseArgs(rawArgs, error);
    if (!args)
        return UsageError(io, "extract", error);
    media::QuietLibraryLog(); // errors come back as text and are printed on one line
    const media::TStreamScanResult scan = media::ExtractStreamMatrices(args->Video, args->All);
    if (!scan.Ok)
        return Failure(io, "cannot read matrices from \"" + args->Video + "\": " + scan.Error);
    if (!args->Output.empty())
        return WritePairs(io, *args, scan);
    for (std::size_t i = 0; i < scan.Pairs.size(); ++i) {
        if (i > 0)
            io.Out << "\n";
        PrintPair(io.Out, scan.Pairs[i], i + 1);
    }
    if (scan.CutShort)
        io.Out << "\nThe stream has more distinct pairs; only the first " << scan.Pairs.size()
               << " are listed.\n";
    return ExitOk;
}
} // namespace

PELLAVO_CLI_COMMAND("extract", "extract VIDEO [--all] [-o OUT]",
                    "print or save the matrices a video file was encoded with", ExtractHelp,
                    RunExtract);

} // namespace pellavo::cli
