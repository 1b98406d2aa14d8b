// pellavo-cli ffmpeg-args FILE: the pair as ffmpeg's two matrix options.
#include "cli/CliArgs.h"

#include <ostream>

namespace pellavo::cli {
namespace {

int RunFfmpegArgs(const std::vector<std::string>& args, TCliIo& io) {
    const TParsedArgs parsed = ParseArgs(args, {"--from"}, {}, 1, 1);
    std::optional<TMatrixFormat> from;
    const std::string error = FormatOptions(parsed, from);
    if (!error.empty())
        return UsageError(io, "ffmpeg-args", error);
    TImportedPair read;
    if (!ReadInputPair(io, parsed.Positional[0], from, read))
        return ExitError;
    io.Out << FormatFfmpegOptions(read.Pair) << "\n";
    return ExitOk;
}

PELLAVO_CLI_COMMAND("ffmpeg-args", "ffmpeg-args FILE [--from FORMAT]",
                    "print the pair as ffmpeg's -intra_matrix and -inter_matrix options",
                    "Usage: pellavo-cli ffmpeg-args FILE [--from FORMAT]\n"
                    "\n"
                    "Prints one line with the pair of FILE as ffmpeg options:\n"
                    "  -intra_matrix v1,...,v64 -inter_matrix v1,...,v64\n"
                    "row by row, as the editor shows the values (a 0 as 1, the intra DC as 8).\n"
                    "FILE is any file 'pellavo-cli show' reads.\n"
                    "\n"
                    "Example:\n"
                    "  ffmpeg -i in.mov -c:v mpeg2video $(pellavo-cli ffmpeg-args my.xcm) out.m2v\n"
                    "The options work with mpeg1video, mpeg2video, mpeg4 (with -mpeg_quant 1)\n"
                    "and libxvid.\n"
                    "\n"
                    "Options:\n"
                    "  --from FORMAT  read FILE as this format (see 'pellavo-cli convert --help')\n"
                    "\n"
                    "Exit status: 0 on success, 1 when FILE cannot be read, 2 on a usage error.\n",
                    RunFfmpegArgs);

} // namespace
} // namespace pellavo::cli
