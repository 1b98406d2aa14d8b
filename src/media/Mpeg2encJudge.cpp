/*
 * Runs the mpeg2enc program once for each matrix pair and rate point, and turns each run's stream
 * into a rate-distortion point. MeasureWithMpeg2enc checks the request, makes a temporary folder
 * and calls JudgePoint for each pair and point. JudgePoint writes the pair's matrix file and
 * starts mpeg2enc with Mpeg2encArguments. It feeds the frames to the program's standard input as
 * Y4mHeader followed by one FrameBytes chunk per frame, then reads the stream back with ReadStream
 * and decodes and measures it with DecodeElementaryStream. One TJudgeRun is shared by every run
 * and carries the frame counter and the cancel flag behind progress. Each run reuses the same file
 * names in the folder, so the runs must happen one after another.
 */
#include "media/Mpeg2encJudge.h"

#include "core/formats/EncoderFormats.h"
#include "media/AvOwners.h"
#include "media/ChildProgram.h"
#include "media/MediaError.h"
#include "media/PointSums.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace pellavo::media {

namespace {

// A stream larger than this is no stream of these frames.
constexpr std::uintmax_t MostStreamBytes = std::uintmax_t{1} << 31;
// The progress callback is asked at most once per this interval. Between calls, KeepGoing answers
// from the stored cancel flag.
constexpr auto ProgressInterval = std::chrono::milliseconds(100);

// A deleter, so that av_parser_close runs on every return path of DecodeElementaryStream.
struct TParserClose {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};
using TParserPtr = std::unique_ptr<AVCodecParserContext, TParserClose>;

// A folder of our own for the matrix files and streams, removed with the object.
class TWorkFolder {
public:
    // mkdtemp replaces the XXXXXX in the buffer of `pattern` and creates the folder. If that
    // fails, or there is no temporary directory, Path stays empty, and MeasureWithMpeg2enc treats
    // an empty Path as failure.
    TWorkFolder() {
        std::error_code failure;
        std::string pattern =
            (std::filesystem::temp_directory_path(failure) / "pellavo-mpeg2enc-XXXXXX").string();
        if (!failure && mkdtemp(pattern.data()))
            Path = pattern;
    }
    // Removes the folder and everything in it. Errors are ignored because a destructor cannot
    // report them.
    ~TWorkFolder() {
        std::error_code ignored;
        if (!Path.empty())
            std::filesystem::remove_all(Path, ignored);
    }
    // Copying is deleted so that two objects never remove the same folder.
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    std::string Path;
};

// Returns an empty string on success, otherwise a message. The stream state is tested after
// close(), so a failure while flushing also counts as a failed write.
std::string WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    return file ? std::string() : "The matrix file for mpeg2enc could not be written: " + path;
}

// Fills `bytes` with the whole file and returns an empty string, or returns a message and leaves
// `bytes` unread.
std::string ReadStream(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::error_code failure;
    // When mpeg2enc wrote no file, the size query fails, and that is reported as no stream.
    const std::uintmax_t size = std::filesystem::file_size(path, failure);
    if (failure)
        return "mpeg2enc wrote no stream: " + failure.message();
    // The size is checked before anything is read, so an oversized stream is refused without being
    // loaded.
    if (size > MostStreamBytes)
        return "mpeg2enc's stream is larger than 2 GiB";
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // If fewer bytes were read than the file's size, the read counts as failed.
    return bytes.size() == size ? std::string() : "mpeg2enc's stream could not be read";
}

// An elementary stream cut into pictures by libavcodec's parser, each decoded and handed on.
std::string DecodeElementaryStream(std::vector<std::uint8_t> bytes, const TPictureTaker& take) {
    std::string error;
    const TCodecContextPtr decoder = OpenDecoder(error);
    const TParserPtr parser(decoder ? av_parser_init(AV_CODEC_ID_MPEG2VIDEO) : nullptr);
    if (!decoder)
        return error;
    if (!parser)
        return "libavcodec has no MPEG-2 video parser";
    // `size` is the stream's own length, taken before the padding is added, so `left` never counts
    // padding bytes.
    const std::size_t size = bytes.size();
    bytes.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0); // the parser reads a little beyond
    std::size_t at = 0;
    std::vector<std::uint8_t> packet;
    for (;;) {
        std::uint8_t* out = nullptr;
        int outSize = 0;
        // Once every byte is consumed, `left` is 0 and the parser is called with a null buffer.
        // That empty call asks the parser for the picture it is still holding.
        const int left = static_cast<int>(size - at);
        const int used = av_parser_parse2(parser.get(), decoder.get(), &out, &outSize,
                                          left > 0 ? bytes.data() + at : nullptr, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return "mpeg2enc's stream could not be parsed: " + AvErrorText(used);
        at += static_cast<std::size_t>(used);
        // A call may consume bytes without finishing a picture. The loop ends only when the input
        // is used up and the parser has nothing more to give.
        if (outSize > 0) {
            // The picture's bytes are copied into `packet`, which DecodePacket receives by
            // pointer.
            packet.assign(out, out + outSize);
            if (error = DecodePacket(decoder.get(), &packet, take); !error.empty())
                return error;
        } else if (left == 0) {
            break;
        }
    }
    // After the last parsed picture, DecodePacket is called with no packet to mark the end of the
    // stream, and its result is returned.
    return DecodePacket(decoder.get(), nullptr, take);
}

// Builds one YUV4MPEG2 frame: the "FRAME\n" marker followed by the Y, U and V planes in that
// order. The reserve call sizes the string once for all three planes.
std::string FrameBytes(const TPicture& picture) {
    std::string bytes = "FRAME\n";
    bytes.reserve(bytes.size() + picture.Y.size() + picture.U.size() + picture.V.size());
    for (const std::vector<std::uint8_t>* plane : {&picture.Y, &picture.U, &picture.V})
        bytes.append(plane->begin(), plane->end());
    return bytes;
}

// State shared by every JudgePoint call of one measurement. FramesDone counts the frames handed to
// mpeg2enc across all runs. Total is pairs × points × frames, so FramesDone / Total is the overall
// fraction. The reference members must outlive the run.
struct TJudgeRun {
    TFrameRange Frames;
    const TClipSettings& Settings;
    const TProgressFunction& Progress;
    const std::string& Program;
    std::string Folder;
    std::size_t FramesDone = 0;
    double Total = 1;
    bool Cancelled = false;
    // The default time point lies far in the past, so the first KeepGoing call always asks the
    // callback.
    std::chrono::steady_clock::time_point LastProgress{};
};

// The stop test given to RunProgram. Once the callback returns false, Cancelled stays true and
// every later call returns false without asking again.
bool KeepGoing(TJudgeRun& run) {
    const auto now = std::chrono::steady_clock::now();
    if (!run.Progress || now - run.LastProgress < ProgressInterval)
        return !run.Cancelled;
    run.LastProgress = now;
    if (!run.Progress(static_cast<double>(run.FramesDone) / run.Total))
        run.Cancelled = true;
    return !run.Cancelled;
}

// One run of mpeg2enc: the pair at the point, its stream decoded and measured.
std::string JudgePoint(TJudgeRun& run, const TMatrixPair& pair, std::size_t point,
                       TRdPoint& figures) {
    // Every run writes these same two names inside the run's folder, each run replacing the last.
    const std::string matrixFile = run.Folder + "/pair.mpeg2enc";
    const std::string stream = run.Folder + "/stream.m2v";
    std::error_code ignored;
    // The previous run's stream is removed first, so that if mpeg2enc writes nothing, ReadStream
    // fails instead of reading the old stream.
    std::filesystem::remove(stream, ignored);
    if (std::string error = WriteText(matrixFile, FormatMpeg2encFile(pair)); !error.empty())
        return error;
    std::size_t next = 0;
    bool headerSent = false;
    // Standard-input source for mpeg2enc. The first call gives the header, made from frame 0. Each
    // later call gives one frame, and the call after the last frame returns false to end the
    // input.
    const TInputFunction input = [&](std::string& chunk) {
        if (!headerSent) {
            headerSent = true;
            chunk = Y4mHeader(run.Frames[0]);
            return true;
        }
        if (next >= run.Frames.Count)
            return false;
        chunk = FrameBytes(run.Frames[next++]);
        ++run.FramesDone;
        return true;
    };
    const TChildRun child =
        RunProgram(Mpeg2encArguments(run.Settings, point, matrixFile, stream, run.Program), input,
                   [&run] { return KeepGoing(run); });
    // A stopped run returns no error. The cancellation travels through run.Cancelled, which ends
    // the loop in MeasureWithMpeg2enc.
    if (child.Stopped)
        return {};
    if (std::string error = ChildFailure(run.Program, child); !error.empty())
        return error;
    std::vector<std::uint8_t> bytes;
    if (std::string error = ReadStream(stream, bytes); !error.empty())
        return error;
    TPointSums sums;
    // Bits counts the whole stream, headers included. For example, 150000 bytes give 1200000 bits.
    sums.Bits = static_cast<std::int64_t>(bytes.size()) * 8;
    TPicture decoded;
    if (std::string error =
            DecodeElementaryStream(std::move(bytes), MeasuringTaker(run.Frames, sums, decoded));
        !error.empty())
        return "Decoding mpeg2enc's stream failed: " + error;
    // A stream that decodes to a different number of frames than were sent cannot be measured
    // against the source frames.
    if (sums.Shown != run.Frames.Count)
        return "mpeg2enc's stream held " + std::to_string(sums.Shown) + " frames of " +
               std::to_string(run.Frames.Count);
    FillPoint(sums, figures);
    // With no bitrates the point is a fixed scale: Scale is set and Bitrate is 0. With bitrates it
    // is the reverse.
    const bool fixed = run.Settings.Bitrates.empty();
    figures.Scale = fixed ? run.Settings.Scales[point] : 0;
    figures.Bitrate = fixed ? 0 : run.Settings.Bitrates[point];
    return {};
}

} // namespace

// An empty string means mpeg2enc can encode these settings.
std::string Mpeg2encRefusal(const TClipSettings& settings) {
    if (settings.Codec != TCodec::Mpeg2)
        return std::string("mpeg2enc codes MPEG-2 only, not ") + CodecStandard(settings.Codec);
    if (settings.BFrames > Mpeg2encMostBFrames)
        return "mpeg2enc codes at most " + std::to_string(Mpeg2encMostBFrames) +
               " B-frames between reference frames (-R), not " + std::to_string(settings.BFrames);
    return {};
}

// With no bitrates, the point indexes Scales. Otherwise it indexes Bitrates, which are in bit/s
// and rounded to the nearest kbit/s: 4499600 becomes (4499600 + 500) / 1000 = 4500. Both lookups
// use .at(), so an out-of-range point throws.
std::vector<std::string> Mpeg2encArguments(const TClipSettings& settings, std::size_t point,
                                           const std::string& matrixFile, const std::string& output,
                                           const std::string& program) {
    const std::string gop = std::to_string(settings.GopSize);
    std::vector<std::string> arguments = {program, "-v",
                                          "0",     "-f",
                                          "3",     "-a",
                                          "1",     "-I",
                                          "0",     "-c",
                                          "-g",    gop,
                                          "-G",    gop,
                                          "-R",    std::to_string(settings.BFrames),
                                          "-K",    "file=" + matrixFile};
    if (settings.Bitrates.empty())
        arguments.insert(arguments.end(),
                         {"-q", std::to_string(settings.Scales.at(point)), "-b",
                          std::to_string(Mpeg2encPeakKbit), "-V",
                          std::to_string(Mpeg2encPeakBufferKB), "--no-constraints"});
    else
        arguments.insert(arguments.end(),
                         {"-b", std::to_string((settings.Bitrates.at(point) + 500) / 1000)});
    // The output file goes last, after the rate options.
    arguments.insert(arguments.end(), {"-o", output});
    return arguments;
}

// Width and height come from the first frame only. The frame rate is ClipFrameRate:1, with
// progressive frames, square samples and 4:2:0 chroma.
std::string Y4mHeader(const TPicture& first) {
    return "YUV4MPEG2 W" + std::to_string(first.Width) + " H" + std::to_string(first.Height) +
           " F" + std::to_string(ClipFrameRate) + ":1 Ip A1:1 C420jpeg\n";
}

// Lists the points the same way Mpeg2encArguments passes them: scales as they are, bitrates
// rounded to kbit/s.
std::string Mpeg2encDescription(const TClipSettings& settings) {
    std::string points;
    if (settings.Bitrates.empty())
        for (const int scale : settings.Scales)
            points += " " + std::to_string(scale);
    else
        for (const std::int64_t bitrate : settings.Bitrates)
            points += " " + std::to_string((bitrate + 500) / 1000);
    return "mpeg2enc -f 3 (generic MPEG-2), closed groups of " + std::to_string(settings.GopSize) +
           " frames with " + std::to_string(settings.BFrames) + " B-frames, " +
           (settings.Bitrates.empty() ? "fixed quantisation -q" : "bitrates -b (kbit/s)") + points +
           ", decoded by libavcodec";
}

// The checks run in a fixed order: empty input, then Mpeg2encRefusal, then the folder. So a
// refused request never creates a folder.
TClipMeasurement MeasureWithMpeg2enc(TFrameRange frames, const std::vector<TMatrixPair>& pairs,
                                     const TClipSettings& settings,
                                     const TProgressFunction& progress,
                                     const std::string& program) {
    TClipMeasurement result;
    if (frames.Count == 0 || PointCount(settings) == 0) {
        result.Error = "There is nothing for mpeg2enc to encode";
        return result;
    }
    if (result.Error = Mpeg2encRefusal(settings); !result.Error.empty())
        return result;
    const TWorkFolder folder;
    if (folder.Path.empty()) {
        result.Error = "No temporary folder for mpeg2enc's files could be made";
        return result;
    }
    const std::size_t points = PointCount(settings);
    TJudgeRun run{frames, settings, progress, program, folder.Path};
    // For example, 3 pairs × 4 points × 10 frames give a Total of 120 frames fed.
    run.Total = static_cast<double>(pairs.size() * points * frames.Count);
    // Every curve is sized beforehand, so JudgePoint fills each point in place. Points left unrun
    // after an error or cancel keep their default values.
    result.Curves.assign(pairs.size(), TRdCurve{std::vector<TRdPoint>(points)});
    // The inner loop checks Cancelled, so after a cancel the remaining pairs are passed over
    // without starting mpeg2enc.
    for (std::size_t pair = 0; pair < pairs.size() && result.Error.empty(); ++pair)
        for (std::size_t point = 0; point < points && result.Error.empty() && !run.Cancelled;
             ++point)
            result.Error = JudgePoint(run, pairs[pair], point, result.Curves[pair].Points[point]);
    result.Cancelled = run.Cancelled;
    // The result is Ok only when no run failed and nothing was cancelled.
    result.Ok = result.Error.empty() && !result.Cancelled;
    return result;
}

} // namespace pellavo::media
