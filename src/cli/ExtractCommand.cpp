// pellavo-cli extract: the matrices a video file was encoded with.
#include "cli/CliArgs.h"
#include "media/MediaError.h"
#include "media/StreamMatrices.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>

namespace pellavo::cli {

namespace {
// The command's help text, passed to PELLAVO_CLI_COMMAND at the end of the file.
const char* const ExtractHelp =
    "Usage: pellavo-cli extract VIDEO [--all] [-o OUT [--to FORMAT]]\n"
    "\n"
    "Reads the quantization matrices a video file was encoded with out of its stream headers:\n"
    "MPEG-1 and MPEG-2 video (sequence header and quant matrix extension), MPEG-4 part 2 (the\n"
    "video object layer header), H.264 (the 8x8 luma scaling lists of the sequence and\n"
    "picture parameter sets) and HEVC (the scaling lists of the sequence and picture\n"
    "parameter sets, the standard's default lists where they are on without data; the pair\n"
    "is the 8x8 intra and inter luma lists). Elementary streams, MPEG program and transport\n"
    "streams, AVI, MP4 and Matroska files are read; nothing is decoded.\n"
    "\n"
    "Each pair is printed as two 8x8 grids (intra, then inter, row by row), with the codec and\n"
    "where in the file it is first used. A stream that carries no matrices uses the standard's\n"
    "defaults, and the output says so.\n"
    "\n"
    "Options:\n"
    "  --all          every distinct pair the stream uses, in order of first use (reads the\n"
    "                 whole file); without it the command stops at the first pair. For\n"
    "                 HEVC every scaling list in force follows each pair, named and laid\n"
    "                 out as in x265's scaling list file\n"
    "  -o OUT         write the pair to OUT instead of printing it; with --all every pair\n"
    "                 is written, numbered: -o m.xcm gives m-1.xcm, m-2.xcm, ...\n"
    "  --to FORMAT    the format of OUT (see 'pellavo-cli convert --help'); without it\n"
    "                 OUT's extension decides: .xcm, .qmatrix and .cqm are the 128-byte\n"
    "                 matrix file, .cfg is x264's CQM file; --to x265 writes x265's\n"
    "                 scaling list file\n"
    "  -h, --help     show this text\n"
    "\n"
    "Exit status: 0 on success, 1 if the file cannot be read or holds no such video stream,\n"
    "or if a pair is damaged (a matrix value of 0, for which decoders refuse the header: the\n"
    "pair is still printed or written, as the stream holds it), 2 on a usage error.\n"
    "\n"
    "Example:\n"
    "  pellavo-cli extract movie.mpg -o movie.xcm\n";

// Describes where a pair is first used, from the parts the scan knows; a negative BytePosition or
// Seconds means unknown and is left out. For BytePosition 4096 and Seconds 1.5 the text is "byte
// 4096, 1.500 s", with only the time it is "1.500 s", and with neither it falls back to "an
// unknown position".
std::string PositionText(const media::TStreamPair& pair) {
    std::string text;
    if (pair.BytePosition >= 0)
        text = "byte " + std::to_string(pair.BytePosition);
    if (pair.Seconds >= 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f s", pair.Seconds);
        // The comma goes in only when a byte position came first.
        text += (text.empty() ? "" : ", ") + std::string(seconds);
    }
    return text.empty() ? "an unknown position" : text;
}

// Every list as x265's file lays it out: the name, rows of values, the DC value apart.
void PrintLists(std::ostream& out, const std::vector<TNamedList>& lists) {
    out << "Scaling lists:\n";
    for (const TNamedList& list : lists) {
        out << list.Name << " =\n";
        // Values holds Side x Side entries row by row. A row's values are joined by commas and its
        // last value ends the line; int{} prints each value as a number even when the element type
        // is a character type.
        for (std::size_t row = 0; row < list.Side; ++row)
            for (std::size_t column = 0; column < list.Side; ++column)
                out << int{list.Values[row * list.Side + column]}
                    << (column + 1 < list.Side ? "," : "\n");
        // A negative Dc marks a list with no DC value; otherwise the DC value follows the grid as
        // its own NAME_DC entry.
        if (list.Dc >= 0)
            out << list.Name << "_DC =\n" << list.Dc << "\n";
    }
}

// One pair's block is a heading with its 1-based number, codec and position, then any defaults
// note, stream note and damage line, then the two grids. The named lists come only with --all.
void PrintStreamPair(std::ostream& out, const media::TStreamPair& pair, std::size_t number,
                     bool all) {
    out << "Pair " << number << ": " << pair.Codec << ", first used at " << PositionText(pair)
        << "\n";
    if (pair.Defaults)
        out << "Note: the stream carries no matrices; the standard's defaults apply.\n";
    if (!pair.Note.empty())
        out << "Note: " << pair.Note << "\n";
    if (!pair.Damage.empty())
        out << "Damaged: " << pair.Damage << "; decoders refuse this header.\n";
    PrintPair(out, pair.Pair);
    if (all && !pair.Lists.empty())
        PrintLists(out, pair.Lists);
}

// A damaged pair is shown as the stream holds it, and the command fails for it.
int DamageStatus(TCliIo& io, const std::string& video, const media::TStreamScanResult& scan) {
    // Every damaged pair is reported, not just the first, each by its 1-based number. The status
    // is whatever Failure returned last, so one damaged pair among many fails the command.
    int status = ExitOk;
    for (std::size_t i = 0; i < scan.Pairs.size(); ++i)
        if (!scan.Pairs[i].Damage.empty())
            status = Failure(io, video + ": pair " + std::to_string(i + 1) +
                                     " is damaged: " + scan.Pairs[i].Damage);
    return status;
}

// OUT for a single pair; OUT with "-N" before its extension for numbered ones.
std::string NumberedName(const std::string& output, std::size_t number) {
    // For "out/m.xcm" and 2 this gives "out/m-2.xcm"; a name without an extension just gets the
    // suffix, so "m" gives "m-2".
    const std::filesystem::path path(output);
    std::filesystem::path numbered = path.parent_path() / path.stem();
    numbered += "-" + std::to_string(number);
    numbered += path.extension();
    return numbered.string();
}

// Needs -o to be present, because its value is read without a check. Under --all each pair goes to
// its own numbered file, else to OUT. The first write that fails stops the loop and its status is
// returned, so later pairs are not written.
int WritePairs(TCliIo& io, const TParsedArgs& parsed, std::optional<TMatrixFormat> to,
               const media::TStreamScanResult& scan) {
    const std::string output = *parsed.Value("-o");
    for (std::size_t i = 0; i < scan.Pairs.size(); ++i) {
        const std::string name = parsed.Has("--all") ? NumberedName(output, i + 1) : output;
        const int written = WriteOutputPair(io, "extract", name, to, scan.Pairs[i].Pair);
        if (written != ExitOk)
            return written;
    }
    return ExitOk;
}

int RunExtract(const std::vector<std::string>& args, TCliIo& io) {
    const TParsedArgs parsed = ParseArgs(args, {"-o", "--to"}, {"--all"}, 1, 1);
    std::optional<TMatrixFormat> from, to;
    // The usage checks run in order and the first error found wins: the format options, then --to
    // without -o, then an OUT whose extension names no format when --to is absent.
    std::string error = FormatOptions(parsed, from, &to);
    const std::optional<std::string> output = parsed.Value("-o");
    if (error.empty() && !output && to)
        error = "--to needs -o OUT";
    if (error.empty() && output && !to && !FormatFromExtension(*output))
        error = "the extension of '" + *output +
                "' names no format (.xcm, .qmatrix, .cqm binary; .cfg x264): give --to FORMAT";
    if (!error.empty())
        return UsageError(io, "extract", error);

    const std::string& video = parsed.Positional.front();
    media::QuietLibraryLog(); // errors come back as text and are printed on one line
    // With --all the scan reads the whole file for every distinct pair; without it the scan stops
    // at the first pair.
    const media::TStreamScanResult scan = media::ExtractStreamMatrices(video, parsed.Has("--all"));
    if (!scan.Ok)
        return Failure(io, video + ": no matrices read: " + OneLine(scan.Error));
    if (!scan.Note.empty())
        io.Err << "pellavo-cli: note: " << video << ": " << scan.Note << "\n";
    // With -o nothing goes to stdout, and a failed write decides the exit status. Damaged pairs
    // are reported only when all writes succeed, after they were written as the stream holds them.
    if (output) {
        const int written = WritePairs(io, parsed, to, scan);
        return written != ExitOk ? written : DamageStatus(io, video, scan);
    }
    for (std::size_t i = 0; i < scan.Pairs.size(); ++i) {
        // A blank line separates consecutive pairs.
        if (i > 0)
            io.Out << "\n";
        PrintStreamPair(io.Out, scan.Pairs[i], i + 1, parsed.Has("--all"));
    }
    // CutShort means the scan found more distinct pairs than it returned. This notice appears only
    // in printed output, not under -o.
    if (scan.CutShort)
        io.Out << "\nThe stream has more distinct pairs; only the first " << scan.Pairs.size()
               << " are listed.\n";
    return DamageStatus(io, video, scan);
}
} // namespace

PELLAVO_CLI_COMMAND("extract", "extract VIDEO [--all] [-o OUT [--to FORMAT]]",
                    "print or save the matrices a video file was encoded with", ExtractHelp,
                    RunExtract);

} // namespace pellavo::cli
