// pellavo-cli ffmpeg-args FILE: the pair as ffmpeg's options, for its matrix options or for one
// encoder.
#include "cli/CliArgs.h"

#include <ostream>

namespace pellavo::cli {
namespace {

// The x265 file the libx265 line names: OUT, or FILE itself when it is an x265 file the pair
// keeps whole; nothing when there is none.
std::optional<std::string> ScalingListFile(const TParsedArgs& parsed, const TImportedPair& read) {
    // -o wins whenever it is given. Otherwise FILE itself serves only when it was read as an x265
    // file and the import left no notes about it; in any other case there is no file to name.
    if (const std::optional<std::string> output = parsed.Value("-o"))
        return output;
    if (read.Format == "x265" && read.Notes.empty())
        return parsed.Positional[0];
    return std::nullopt;
}

// The line for one encoder; for libx265 OUT is written once the line can name it.
int PrintCodecLine(TCliIo& io, const TParsedArgs& parsed, TFfmpegCodec codec,
                   const TImportedPair& read) {
    // The order of steps matters: a missing list file is a usage error before anything is
    // formatted, and a refused line returns before OUT is written, so no file appears for a line
    // that was never printed. Warnings go to stderr before the line goes to stdout.
    const bool x265 = codec == TFfmpegCodec::Libx265;
    const std::optional<std::string> scalingList = ScalingListFile(parsed, read);
    if (x265 && !scalingList)
        return UsageError(io, "ffmpeg-args",
                          "--codec libx265 needs -o OUT, the x265 scaling list file to write");
    // An absent --profile is passed as an empty string, and the scaling list path is passed only
    // for libx265.
    const TFfmpegLine line =
        FormatFfmpegLine(read.Pair, codec, parsed.Value("--profile").value_or(""),
                         x265 ? *scalingList : std::string());
    if (!line.Ok)
        return Failure(io, line.Error);
    // OUT is written only when -o named it; when FILE itself serves as the list file, it is left
    // untouched.
    if (x265 && parsed.Value("-o")) {
        const int written =
            WriteOutputPair(io, "ffmpeg-args", *scalingList, TMatrixFormat::X265, read.Pair);
        if (written != ExitOk)
            return written;
    }
    // Warnings are printed only once the line is known good and OUT, if any, was written.
    for (const std::string& warning : line.Warnings)
        io.Err << "pellavo-cli: warning: " << warning << "\n";
    // Only the line goes to stdout, so it can be spliced into a shell command as in the help's
    // examples.
    io.Out << line.Line << "\n";
    return ExitOk;
}

// Why the options do not go together, or empty.
std::string CodecOptionsError(const TParsedArgs& parsed) {
    const std::optional<std::string> name = parsed.Value("--codec");
    // Without --codec, --profile and -o have nothing to apply to. With it, the name must be a
    // known encoder, and -o is accepted only for libx265.
    if (!name)
        return parsed.Value("--profile") || parsed.Value("-o") ? "--profile and -o need --codec"
                                                               : "";
    const std::optional<TFfmpegCodec> codec = FfmpegCodecFromName(*name);
    if (!codec)
        return "unknown encoder '" + *name + "' for --codec (encoders: " + FfmpegCodecNameList() +
               ")";
    if (parsed.Value("-o") && *codec != TFfmpegCodec::Libx265)
        return "-o names the x265 scaling list file: it needs --codec libx265";
    return {};
}

int RunFfmpegArgs(const std::vector<std::string>& args, TCliIo& io) {
    const TParsedArgs parsed = ParseArgs(args, {"--from", "--codec", "--profile", "-o"}, {}, 1, 1);
    std::optional<TMatrixFormat> from;
    // Only --from applies here, so no target format is asked of FormatOptions.
    std::string error = FormatOptions(parsed, from);
    // CodecOptionsError runs only when the format options were fine, so only the first error is
    // shown.
    if (error.empty())
        error = CodecOptionsError(parsed);
    if (!error.empty())
        return UsageError(io, "ffmpeg-args", error);
    TImportedPair read;
    // A read failure ends the command with ExitError, and nothing more is printed here.
    if (!ReadInputPair(io, parsed.Positional[0], from, read))
        return ExitError;
    if (const std::optional<std::string> name = parsed.Value("--codec"))
        return PrintCodecLine(io, parsed, FfmpegCodecFromName(*name).value(), read);
    // Without --codec the line is the generic pair of -intra_matrix and -inter_matrix options.
    io.Out << FormatFfmpegOptions(read.Pair) << "\n";
    return ExitOk;
}

PELLAVO_CLI_COMMAND(
    "ffmpeg-args", "ffmpeg-args FILE [--from FORMAT] [--codec ENCODER [--profile P] [-o OUT]]",
    "print the pair as ffmpeg options, for its matrix options or for one encoder",
    "Usage: pellavo-cli ffmpeg-args FILE [--from FORMAT] [--codec ENCODER [--profile P]\n"
    "                               [-o OUT]]\n"
    "\n"
    "Without --codec, prints one line with the pair of FILE as ffmpeg options:\n"
    "  -intra_matrix v1,...,v64 -inter_matrix v1,...,v64\n"
    "row by row, as the editor shows the values (a 0 as 1, the intra DC as 8).\n"
    "FILE is any file 'pellavo-cli show' reads.\n"
    "\n"
    "With --codec, prints the options from -c:v on that make that encoder use the pair,\n"
    "each of which makes ffmpeg fail rather than encode with other matrices:\n"
    "  mpeg1video, mpeg2video, libxvid  -intra_matrix ... -inter_matrix ...\n"
    "  mpeg4      -mpeg_quant 1 -intra_matrix ... -inter_matrix ...\n"
    "  libx264    -profile:v high -x264opts 8x8dct=1:cqm4i=...:cqm4p=...:cqm8i=...:cqm8p=...\n"
    "             the lists themselves, never a file path (x264 takes a cqm path that\n"
    "             merely contains \"flat\" or \"jvt\" for its preset), the 4x4 lists the\n"
    "             8x8 values at even rows and columns, the intra DC as stored; x264 makes\n"
    "             High profile of any other when given matrices, so the line asks for it\n"
    "             and another --profile is overridden with a warning\n"
    "  libx265    -x265-params scaling-list=OUT, with OUT written as x265's scaling list\n"
    "             file (see 'pellavo-cli convert --help', format x265); without -o, FILE\n"
    "             itself when it is an x265 file the pair keeps whole. A bare name gets\n"
    "             \"./\" (x265 takes the name \"default\" for its default lists); a path\n"
    "             with ':', a blank, a quote, '\\' or a wildcard is refused\n"
    "\n"
    "Examples:\n"
    "  ffmpeg -i in.mov -c:v mpeg2video $(pellavo-cli ffmpeg-args my.xcm) out.m2v\n"
    "  ffmpeg -i in.mov $(pellavo-cli ffmpeg-args my.xcm --codec libx264) out.mp4\n"
    "  ffmpeg -i in.mov $(pellavo-cli ffmpeg-args my.xcm --codec libx265 -o my.x265) out.mp4\n"
    "\n"
    "Options:\n"
    "  --from FORMAT     read FILE as this format (see 'pellavo-cli convert --help')\n"
    "  --codec ENCODER   mpeg1video, mpeg2video, mpeg4, libxvid, libx264 or libx265\n"
    "  --profile P       add -profile:v P (for libx264 only a High profile stands)\n"
    "  -o OUT            libx265: the x265 scaling list file to write\n"
    "\n"
    "Exit status: 0 on success, 1 when FILE cannot be read, OUT not written or its path not\n"
    "put in the line, 2 on a usage error.\n",
    RunFfmpegArgs);

} // namespace
} // namespace pellavo::cli
