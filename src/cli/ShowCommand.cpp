// pellavo-cli show FILE: both matrices of a file and the format they were found in.
#include "cli/CliArgs.h"

#include <ostream>

namespace pellavo::cli {
namespace {

int RunShow(const std::vector<std::string>& args, TCliIo& io) {
    // Takes exactly one positional, FILE, and --from as its only option.
    const TParsedArgs parsed = ParseArgs(args, {"--from"}, {}, 1, 1);
    std::optional<TMatrixFormat> from;
    const std::string error = FormatOptions(parsed, from);
    if (!error.empty())
        return UsageError(io, "show", error);
    const std::string& path = parsed.Positional[0];
    TImportedPair read;
    if (!ReadInputPair(io, path, from, read, true))
        return ExitError;
    // A file of one matrix's 64 values fills only the intra half of the pair, so only that half is
    // printed, and the format line names it instead of read.Format.
    if (read.OneMatrix) {
        io.Out << "Format: values (one matrix of 64 values)\n";
        PrintMatrix(io.Out, "Matrix:", read.Pair.data() + IntraOffset);
        return ExitOk;
    }
    io.Out << "Format: " << read.Format << "\n";
    // Prints both matrices as the file holds them, not as the editor shows them.
    PrintPair(io.Out, read.Pair);
    return ExitOk;
}

// Registers the command under "show" with its synopsis, summary, help text and runner.
PELLAVO_CLI_COMMAND("show", "show FILE [--from FORMAT]",
                    "print both matrices of a file and the format they were found in",
                    "Usage: pellavo-cli show FILE [--from FORMAT]\n"
                    "\n"
                    "Prints the intra and the inter matrix held by FILE as two grids of 8 x 8\n"
                    "values (row = vertical frequency, column = horizontal frequency), after a\n"
                    "line naming the format the file was recognised as. The values are printed\n"
                    "as the file holds them.\n"
                    "\n"
                    "FILE may be a 128-byte matrix file (.xcm, .qmatrix, .cqm), ffmpeg options\n"
                    "(-intra_matrix ... -inter_matrix ...), an mpeg2enc matrix file, an x264 CQM\n"
                    "file, an x265 scaling list file, delimited text of 16 rows of 8 values, a "
                    "file of the 64 values of one\n"
                    "matrix, or a video file (the first pair its stream uses). The format is\n"
                    "recognised by content; what a file holds but the pair does not use (x264's\n"
                    "or x265's 4x4 lists other than the pair's, say) is noted on stderr. A file "
                    "that looks like an encoder's\n"
                    "but that encoder would not read (x264 keywords in small letters, mpeg2enc\n"
                    "rows separated by blanks) fails with the line at fault and what the\n"
                    "encoder would do instead; --from text reads its values anyway.\n"
                    "\n"
                    "Options:\n"
                    "  --from FORMAT  read FILE as this format, whatever its content looks like:\n"
                    "                 binary, ffmpeg, mpeg2enc, x264, x265, text,\n"
                    "                 values-intra, values-inter\n"
                    "\n"
                    "Exit status: 0 on success, 1 when FILE cannot be read, 2 on a usage error.\n",
                    RunShow);

} // namespace
} // namespace pellavo::cli
