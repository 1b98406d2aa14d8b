// pellavo-cli convert IN OUT: a pair from any readable form into any writable one.
#include "cli/CliArgs.h"

namespace pellavo::cli {
namespace {

int RunConvert(const std::vector<std::string>& args, TCliIo& io) {
    // The two 2s let exactly two positional arguments through, IN and OUT; --from and --to are the
    // only options that take a value, and there are no flags.
    const TParsedArgs parsed = ParseArgs(args, {"--from", "--to"}, {}, 2, 2);
    std::optional<TMatrixFormat> from, to;
    // FormatOptions fills `from` and `to` from the options and returns a non-empty text on a usage
    // error, which ends the command with status 2 before any file is touched.
    const std::string error = FormatOptions(parsed, from, &to);
    if (!error.empty())
        return UsageError(io, "convert", error);
    TImportedPair read;
    // An unset `from` leaves IN to be recognised by its content; on failure ReadInputPair has
    // already reported the problem, so only the exit status 1 remains.
    if (!ReadInputPair(io, parsed.Positional[0], from, read))
        return ExitError;
    // WriteOutputPair's result is the exit status itself; with `to` unset, OUT's extension picks
    // the format, as the help text says.
    return WriteOutputPair(io, "convert", parsed.Positional[1], to, read.Pair);
}

// Registers the command under its name with the synopsis, the one-line summary, the full help text
// and the function that runs it.
PELLAVO_CLI_COMMAND(
    "convert", "convert IN OUT [--to FORMAT] [--from FORMAT]",
    "write the pair of one file in another format",
    "Usage: pellavo-cli convert IN OUT [--to FORMAT] [--from FORMAT]\n"
    "\n"
    "Reads the pair of matrices from IN and writes it to OUT in the format --to names.\n"
    "OUT is replaced as a whole, or left as it was when the write fails.\n"
    "\n"
    "IN is recognised by content (see 'pellavo-cli show --help'); a video file gives the\n"
    "first pair its stream uses.\n"
    "\n"
    "Formats:\n"
    "  binary        the 128-byte matrix file (.xcm, .qmatrix, .cqm): intra, then inter\n"
    "  ffmpeg        one line: -intra_matrix v1,...,v64 -inter_matrix v1,...,v64\n"
    "  mpeg2enc      for mpeg2enc -K file=OUT: 16 lines of 8 comma-separated values\n"
    "  x264          for x264 --cqmfile OUT: INTRA8X8_LUMA and INTER8X8_LUMA, and the\n"
    "                four 4x4 lists made of their values at even rows and columns\n"
    "  x265          for x265 --scaling-list OUT (ffmpeg: -x265-params scaling-list=OUT):\n"
    "                HM's layout, the 8x8 lists for the 8x8, 16x16 and 32x32 lists of luma\n"
    "                and chroma, DC values the (0,0) ones, 4x4 lists as for x264\n"
    "  text          delimited text: 8 lines per matrix, commas, an empty line between\n"
    "  values-intra  the 64 values of the intra matrix, 8 per line (mencoder's xvid\n"
    "  values-inter  and the inter matrix; quant_intra_matrix / quant_inter_matrix)\n"
    "The encoders' formats get the values as the editor shows them: a 0 is written as 1\n"
    "and the intra DC entry as 8; x264 and x265 get the DC entry as stored, since H.264\n"
    "and HEVC weight the DC with it like any other value. binary and text keep the values\n"
    "as they are. Reading an x265 file refuses what x265 refuses or misreads (a missing\n"
    "list or DC value, a misspelt name, a 0, a value outside 1..255) and names the lists\n"
    "the pair does not keep.\n"
    "\n"
    "Options:\n"
    "  --to FORMAT    the format of OUT; without it OUT's extension decides: .xcm,\n"
    "                 .qmatrix and .cqm are binary, .cfg is x264\n"
    "  --from FORMAT  read IN as this format; a file of 64 values holds one matrix and\n"
    "                 needs --from values-intra or --from values-inter (the other matrix\n"
    "                 is then the MPEG default)\n"
    "\n"
    "Example:\n"
    "  pellavo-cli convert my.xcm my.cfg && x264 --profile high --8x8dct --cqmfile my.cfg ...\n"
    "\n"
    "Exit status: 0 on success, 1 when IN cannot be read or OUT not written, 2 on a usage\n"
    "error.\n",
    RunConvert);

} // namespace
} // namespace pellavo::cli
