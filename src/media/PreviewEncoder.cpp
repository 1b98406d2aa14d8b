#include "media/PreviewEncoder.h"

#include "core/formats/EncoderFormats.h"
#include "media/AvOwners.h"
#include "media/MediaError.h"
#include "media/Mpeg2Codec.h"
#include "media/PictureMetrics.h"

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

namespace pellavo::media {

namespace {

std::string StepFailed(const std::string& step, int code) {
    return step + ": " + AvErrorText(code);
}

// What the encoder files give an encoder in place of the stored values, said in notes.
std::vector<std::string> GivenValueNotes(const TMatrixPair& pair, TCodec codec) {
    std::vector<std::string> notes;
    const auto zeros = std::count(pair.begin(), pair.end(), 0);
    if (zeros > 0)
        notes.push_back("the pair holds 0 in " + std::to_string(zeros) +
                        (zeros == 1 ? " cell" : " cells") +
                        ", which the encoder is given as 1, as the encoder files give it");
    if (pair[IntraOffset] != IntraDcValue)
        notes.push_back("the intra DC entry " + std::to_string(pair[IntraOffset]) +
                        " is given as " + std::to_string(IntraDcValue) + ": " +
                        CodecStandard(codec) + " codes the intra DC apart from the matrix");
    return notes;
}

std::string ClippedNote(long long clipped, int scale) {
    return "the encoder clipped " + std::to_string(clipped) + " DCT coefficient" +
           (clipped == 1 ? "" : "s") + " to the range the stream can code: a matrix value is " +
           "too small for quantiser scale " + std::to_string(scale);
}

// libavcodec takes a matrix in natural order (8 x vertical frequency + horizontal), as ours is.
// It divides by the entries, so a 0 goes in as 1.
std::uint16_t* CodecMatrix(const TMatrixPair& pair, std::size_t offset) {
    auto* matrix = static_cast<std::uint16_t*>(av_malloc_array(MatrixSize, sizeof(std::uint16_t)));
    if (matrix)
        for (std::size_t i = 0; i < MatrixSize; ++i)
            matrix[i] = std::max<std::uint16_t>(1, pair[offset + i]);
    return matrix;
}

} // namespace

// A frame that points at the picture's planes; the encoder copies what it keeps.
TFramePtr FrameOf(const TPicture& picture, std::int64_t pts, int quality) {
    TFramePtr frame(av_frame_alloc());
    if (!frame)
        return frame;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = picture.Width;
    frame->height = picture.Height;
    frame->pts = pts;
    frame->quality = quality;
    frame->data[0] = const_cast<std::uint8_t*>(picture.Y.data());
    frame->data[1] = const_cast<std::uint8_t*>(picture.U.data());
    frame->data[2] = const_cast<std::uint8_t*>(picture.V.data());
    frame->linesize[0] = picture.Width;
    frame->linesize[1] = picture.ChromaWidth();
    frame->linesize[2] = picture.ChromaWidth();
    return frame;
}

namespace {

// The user's options on the encoder, by their AVOption names; libavcodec's words for the first
// it refuses.
std::string SetOptions(AVCodecContext* context, const TEncoderOptions& options,
                       const TLibraryLog& log) {
    for (const TEncoderOption& option : options)
        if (const int code = av_opt_set(context, option.Name.c_str(), option.Value.c_str(),
                                        AV_OPT_SEARCH_CHILDREN);
            code < 0)
            return log.Explained("The encoder refuses -" + option.Name + " " + option.Value + ": " +
                                 AvErrorText(code));
    return {};
}

} // namespace

TCodecContextPtr OpenEncoder(const TPicture& picture, const TMatrixPair& pair, int scale,
                             std::string& error, const TGopShape& shape,
                             const TEncoderOptions& options, TCodec codec) {
    return OpenEncoder(picture, pair, TEncoderRate{scale, 0, 0, nullptr}, error, shape, options,
                       codec);
}

namespace {

const AVCodec* FindEncoder(TCodec codec) {
    switch (codec) {
    case TCodec::Mpeg4:
        return avcodec_find_encoder_by_name("mpeg4");
    case TCodec::Xvid:
        return avcodec_find_encoder_by_name("libxvid");
    case TCodec::Mpeg2:
        break;
    }
    return avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
}

std::string EncoderMissingText(TCodec codec) {
    return codec == TCodec::Xvid
               ? "This libavcodec has no libxvid encoder"
               : std::string("The ") + CodecStandard(codec) + " video encoder is not available";
}

void SetRate(AVCodecContext& context, const TEncoderRate& rate) {
    if (rate.Scale > 0) {
        // A fixed quantiser scale: every macroblock at `scale`, no rate control.
        context.flags |= AV_CODEC_FLAG_QSCALE;
        context.global_quality = FF_QP2LAMBDA * rate.Scale;
        context.qmin = MinQuantiserScale;
        context.qmax = MaxQuantiserScale;
        return;
    }
    // libavcodec's rate control with its own defaults, as the ffmpeg command line runs it.
    context.bit_rate = rate.Bitrate;
    if (rate.Pass == 1)
        context.flags |= AV_CODEC_FLAG_PASS1;
    if (rate.Pass == 2) {
        context.flags |= AV_CODEC_FLAG_PASS2;
        context.stats_in = av_strdup(rate.Stats ? rate.Stats->c_str() : "");
    }
}

} // namespace

TCodecContextPtr OpenEncoder(const TPicture& picture, const TMatrixPair& pair,
                             const TEncoderRate& rate, std::string& error, const TGopShape& shape,
                             const TEncoderOptions& options, TCodec codec) {
    const TLibraryLog log;
    const AVCodec* encoder = FindEncoder(codec);
    TCodecContextPtr context(encoder ? avcodec_alloc_context3(encoder) : nullptr);
    if (!context) {
        error = EncoderMissingText(codec);
        return nullptr;
    }
    context->width = picture.Width;
    context->height = picture.Height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 25};
    context->framerate = AVRational{25, 1};
    context->gop_size = shape.GopSize;
    context->max_b_frames = shape.BFrames;
    if (shape.ClosedGop)
        context->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    context->thread_count = 1;
    SetRate(*context, rate);
    const TMatrixPair given = ShownPair(pair);
    context->intra_matrix = CodecMatrix(given, IntraOffset);
    context->inter_matrix = CodecMatrix(given, InterOffset);
    // Frame types follow the group of pictures alone, however different the pictures look.
    av_opt_set_int(context.get(), "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    // libavcodec's MPEG-4 encoder uses matrices only with MPEG quantisation.
    if (codec == TCodec::Mpeg4)
        av_opt_set_int(context.get(), "mpeg_quant", 1, AV_OPT_SEARCH_CHILDREN);
    if (!context->intra_matrix || !context->inter_matrix ||
        (rate.Pass == 2 && !context->stats_in)) {
        error = "Out of memory";
        return nullptr;
    }
    if (error = SetOptions(context.get(), options, log); !error.empty())
        return nullptr;
    if (const int code = avcodec_open2(context.get(), encoder, nullptr); code < 0) {
        error = log.Explained(StepFailed(
            std::string("Opening the ") + CodecStandard(codec) + " encoder failed", code));
        return nullptr;
    }
    return context;
}

namespace {

int ProbeLogFile = -1; // in a probing child: where its libraries' error lines go

void ProbeLogLine(void* /*object*/, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR || ProbeLogFile < 0)
        return;
    char text[512];
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length > 0)
        (void)!write(ProbeLogFile, text, std::min<std::size_t>(sizeof text - 1, length));
}

// The last line of a child's error text, without the library's "[lavc rc] " tag.
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    text =
        text.substr(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    if (text.rfind("[lavc rc] ", 0) == 0)
        text = text.substr(10);
    if (text.rfind("Error: ", 0) == 0)
        text = text.substr(7);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

constexpr int ProbeWaitSeconds = 60;

// What the child writes into `fd` until it closes its end; nothing when it takes longer than
// `seconds`.
std::optional<std::string> ReadChildUntilEnd(int fd, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string said;
    char buffer[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready == 0 ? std::nullopt : std::optional<std::string>(said);
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return said;
        said.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace

std::string ProbeSecondPass(const TPicture& picture, const TMatrixPair& pair,
                            const TEncoderRate& rate, const TGopShape& shape,
                            const TEncoderOptions& options, TCodec codec) {
    int pipeEnds[2];
    // Close-on-exec, so that a child another thread starts meanwhile keeps no end open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {}; // unprobed: the second pass itself will tell
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // The C library's own report of the double free is no concern of the user's.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        ProbeLogFile = pipeEnds[1];
        av_log_set_callback(ProbeLogLine);
        std::string error;
        const bool opened =
            OpenEncoder(picture, pair, rate, error, shape, options, codec) != nullptr;
        _exit(opened ? 0 : 1);
    }
    close(pipeEnds[1]);
    const std::optional<std::string> said = ReadChildUntilEnd(pipeEnds[0], ProbeWaitSeconds);
    close(pipeEnds[0]);
    if (child < 0)
        return {};
    // A child forked from a process with other threads may find a lock held for ever.
    if (!said)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!said)
        return "the encoder's second pass could not be tried within " +
               std::to_string(ProbeWaitSeconds) + " s";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    const std::string reason = LastLine(*said);
    return reason.empty() ? "the encoder could not open its second pass" : reason;
}

namespace {

// A packet's quality (its lambda, in the encoder's side data) and, in a first pass, the line of
// statistics the encoder wrote for it.
void Record(const AVCodecContext& context, const AVPacket& packet, TEncodeRecord& record) {
    std::size_t size = 0;
    if (const std::uint8_t* stats =
            av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, &size);
        stats && size >= 4) {
        record.LambdaSum += static_cast<double>(AV_RL32(stats));
        ++record.Packets;
    }
    if (context.stats_out)
        record.Stats += context.stats_out;
}

} // namespace

// Sends one frame (or the end, for a null frame) and appends the packets it gives.
std::string EncodeFrame(AVCodecContext* context, const AVFrame* frame,
                        std::vector<std::vector<std::uint8_t>>& packets, TEncodeRecord* record) {
    if (const int code = avcodec_send_frame(context, frame); code < 0)
        return StepFailed("Encoding failed", code);
    TPacketPtr packet(av_packet_alloc());
    if (!packet)
        return "Out of memory";
    for (;;) {
        const int code = avcodec_receive_packet(context, packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return {};
        if (code < 0)
            return StepFailed("Encoding failed", code);
        packets.emplace_back(packet->data, packet->data + packet->size);
        if (record)
            Record(*context, *packet, *record);
        av_packet_unref(packet.get());
    }
}

void CopyFrame(const AVFrame& frame, TPicture& picture) {
    if (picture.Width != frame.width || picture.Height != frame.height)
        picture = BlankPicture(frame.width, frame.height);
    const auto copyPlane = [&frame](int plane, std::vector<std::uint8_t>& to, int width,
                                    int height) {
        for (int row = 0; row < height; ++row)
            std::copy_n(frame.data[plane] +
                            static_cast<std::ptrdiff_t>(row) * frame.linesize[plane],
                        width, to.begin() + static_cast<std::ptrdiff_t>(row) * width);
    };
    copyPlane(0, picture.Y, picture.Width, picture.Height);
    copyPlane(1, picture.U, picture.ChromaWidth(), picture.ChromaHeight());
    copyPlane(2, picture.V, picture.ChromaWidth(), picture.ChromaHeight());
}

TCodecContextPtr OpenDecoder(std::string& error, TCodec codec) {
    const AVCodec* decoder =
        avcodec_find_decoder(codec == TCodec::Mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG4);
    const std::string standard = CodecStandard(codec);
    TCodecContextPtr context(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (!context) {
        error = "The " + standard + " video decoder is not available";
        return nullptr;
    }
    context->thread_count = 1;
    if (const int code = avcodec_open2(context.get(), decoder, nullptr); code < 0) {
        error = StepFailed("Opening the " + standard + " decoder failed", code);
        return nullptr;
    }
    return context;
}

std::string DecodePacket(AVCodecContext* context, const std::vector<std::uint8_t>* bytes,
                         const TPictureTaker& take) {
    TPacketPtr packet(av_packet_alloc());
    TFramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return "Out of memory";
    if (bytes) {
        packet->data = const_cast<std::uint8_t*>(bytes->data());
        packet->size = static_cast<int>(bytes->size());
    }
    if (const int code = avcodec_send_packet(context, bytes ? packet.get() : nullptr); code < 0)
        return StepFailed("Decoding failed", code);
    for (;;) {
        const int code = avcodec_receive_frame(context, frame.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return {};
        if (code < 0)
            return StepFailed("Decoding failed", code);
        std::string error = take(*frame);
        av_frame_unref(frame.get());
        if (!error.empty())
            return error;
    }
}

std::string DecodePackets(const std::vector<std::vector<std::uint8_t>>& packets,
                          std::vector<TPicture>& pictures, TCodec codec) {
    std::string error;
    const TCodecContextPtr context = OpenDecoder(error, codec);
    if (!context)
        return error;
    const TPictureTaker append = [&pictures](const AVFrame& frame) {
        pictures.emplace_back();
        CopyFrame(frame, pictures.back());
        return std::string();
    };
    for (const auto& bytes : packets)
        if (error = DecodePacket(context.get(), &bytes, append); !error.empty())
            return error;
    return DecodePacket(context.get(), nullptr, append);
}

namespace {

TFrameFigures Measure(std::size_t packetBytes, const TPicture& original, const TPicture& decoded) {
    return {static_cast<std::int64_t>(packetBytes) * 8, LumaPsnr(original, decoded),
            LumaSsim(original, decoded)};
}

std::string EncodeBoth(const TPicture& picture, const TPicture& predictedSource,
                       const TMatrixPair& pair, int scale, const TEncoderSetup& setup,
                       std::vector<std::vector<std::uint8_t>>& packets) {
    std::string error;
    const TCodecContextPtr encoder = OpenEncoder(
        picture, pair, scale, error, TGopShape{12, 0, false}, setup.Options, setup.Codec);
    if (!encoder)
        return error;
    const int quality = FF_QP2LAMBDA * scale;
    const TFramePtr intra = FrameOf(picture, 0, quality);
    const TFramePtr predicted = FrameOf(predictedSource, 1, quality);
    if (!intra || !predicted)
        return "Out of memory";
    intra->pict_type = AV_PICTURE_TYPE_I;
    predicted->pict_type = AV_PICTURE_TYPE_P;
    for (const AVFrame* frame : {intra.get(), predicted.get(), static_cast<AVFrame*>(nullptr)})
        if (error = EncodeFrame(encoder.get(), frame, packets); !error.empty())
            return error;
    return packets.size() == 2 ? std::string() : "The encoder did not give two frames";
}

} // namespace

TPicture PredictedSource(const TPicture& picture) {
    return MovedPicture(picture, PredictedMoveX, PredictedMoveY);
}

TPreviewEncoding EncodePreview(const TPicture& picture, const TPicture& predictedSource,
                               const TMatrixPair& pair, int quantiserScale) {
    return EncodePreview(picture, predictedSource, pair, quantiserScale, TEncoderSetup{});
}

TPreviewEncoding EncodePreview(const TPicture& picture, const TPicture& predictedSource,
                               const TMatrixPair& pair, int quantiserScale,
                               const TEncoderSetup& setup) {
    TPreviewEncoding result;
    result.QuantiserScale = quantiserScale;
    if (quantiserScale < MinQuantiserScale || quantiserScale > MaxQuantiserScale) {
        result.Error = "The quantiser scale must be 1 to 31";
        return result;
    }
    if (picture.Empty() || picture.Width % 16 || picture.Height % 16 ||
        predictedSource.Width != picture.Width || predictedSource.Height != picture.Height) {
        result.Error = "The picture's size is not a multiple of 16";
        return result;
    }
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<TPicture> decoded;
    const TLibraryLog log;
    result.Error = EncodeBoth(picture, predictedSource, pair, quantiserScale, setup, packets);
    const long long clipped = log.ClippedCoefficients();
    if (result.Error.empty())
        result.Error = DecodePackets(packets, decoded, setup.Codec);
    if (result.Error.empty() && decoded.size() != 2)
        result.Error = "The decoder did not give two frames";
    if (!result.Error.empty()) {
        result.Error = log.Explained(result.Error);
        return result;
    }
    result.Notes = GivenValueNotes(pair, setup.Codec);
    if (clipped > 0)
        result.Notes.push_back(ClippedNote(clipped, quantiserScale));
    result.DecodedIntra = std::move(decoded[0]);
    result.DecodedPredicted = std::move(decoded[1]);
    result.Intra = Measure(packets[0].size(), picture, result.DecodedIntra);
    result.Predicted = Measure(packets[1].size(), predictedSource, result.DecodedPredicted);
    for (const auto& bytes : packets)
        result.Stream.insert(result.Stream.end(), bytes.begin(), bytes.end());
    result.Ok = true;
    return result;
}

TPreviewEncoding EncodePreview(const TPicture& picture, const TMatrixPair& pair,
                               int quantiserScale) {
    return EncodePreview(picture, PredictedSource(picture), pair, quantiserScale);
}

TPreviewEncoding EncodeAtEqualBits(const TPicture& picture, const TPicture& predictedSource,
                                   const TMatrixPair& pair, std::int64_t targetBits,
                                   TEqualBitsReach* reach) {
    return EncodeAtEqualBits(picture, predictedSource, pair, targetBits, reach, TEncoderSetup{});
}

TPreviewEncoding EncodeAtEqualBits(const TPicture& picture, const TPicture& predictedSource,
                                   const TMatrixPair& pair, std::int64_t targetBits,
                                   TEqualBitsReach* reach, const TEncoderSetup& setup) {
    // Bits fall as the scale rises: halve the range, keeping every encoding made on the way.
    std::map<int, TPreviewEncoding> tried;
    int low = MinQuantiserScale;
    int high = MaxQuantiserScale;
    while (low <= high) {
        const int scale = (low + high) / 2;
        TPreviewEncoding& encoding = tried[scale] =
            EncodePreview(picture, predictedSource, pair, scale, setup);
        if (!encoding.Ok)
            return encoding;
        if (encoding.TotalBits() > targetBits)
            low = scale + 1;
        else
            high = scale - 1;
    }
    // The search left the range: every scale it tried spent too many bits, or too few.
    if (reach)
        *reach = low > MaxQuantiserScale    ? TEqualBitsReach::BeyondCoarsest
                 : high < MinQuantiserScale ? TEqualBitsReach::BeyondFinest
                                            : TEqualBitsReach::Within;
    auto best = tried.begin();
    for (auto it = tried.begin(); it != tried.end(); ++it)
        if (std::llabs(it->second.TotalBits() - targetBits) <
            std::llabs(best->second.TotalBits() - targetBits))
            best = it;
    return std::move(best->second);
}

double BitsDifferencePercent(const TPreviewEncoding& encoding, const TPreviewEncoding& reference) {
    const auto referenceBits = static_cast<double>(reference.TotalBits());
    return referenceBits > 0
               ? 100.0 * (static_cast<double>(encoding.TotalBits()) - referenceBits) / referenceBits
               : 0.0;
}

std::vector<TColumnNote> ColumnNotes(const TPairComparison& comparison) {
    std::vector<TColumnNote> notes;
    for (const std::string& note : comparison.Document.Notes)
        notes.push_back({0, note});
    const std::vector<std::string>& compared = comparison.Comparison.Notes;
    for (const std::string& note : compared)
        notes.push_back({1, note});
    if (comparison.HasEqualBits)
        for (const std::string& note : comparison.EqualBits.Notes)
            if (std::find(compared.begin(), compared.end(), note) == compared.end())
                notes.push_back({2, note});
    return notes;
}

std::string PreviewEncodeDescription(const TEncoderSetup& setup, int quantiserScale) {
    return CodecDescription(setup.Codec) +
           ", an intra frame and a predicted frame, encoder options " +
           EncoderOptionsText(setup.Options) + ", fixed quantiser scale " +
           std::to_string(quantiserScale);
}

std::string EqualBitsReachNote(const TPairComparison& comparison) {
    if (!comparison.HasEqualBits || comparison.EqualBitsReach == TEqualBitsReach::Within)
        return {};
    const bool coarsest = comparison.EqualBitsReach == TEqualBitsReach::BeyondCoarsest;
    const double percent = BitsDifferencePercent(comparison.EqualBits, comparison.Document);
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.1f %%", std::abs(percent));
    return std::string("Equal bits are out of the scale range: no scale ") +
           (coarsest ? "up to q 31 spends as few" : "down to q 1 spends as many") +
           " bits as the document's pair; the closest, q " +
           std::to_string(comparison.EqualBits.QuantiserScale) + ", spends " + amount +
           (coarsest ? " more" : " fewer");
}

TPairComparison ComparePairs(TPreviewEncoding document, const TComparisonEncoder& comparison,
                             bool equalBits) {
    TPairComparison result;
    result.Document = std::move(document);
    if (!result.Document.Ok) {
        result.Error = result.Document.Error;
        return result;
    }
    result.Comparison = comparison.AtScale();
    if (equalBits && result.Comparison.Ok) {
        result.EqualBits =
            comparison.AtEqualBits(result.Document.TotalBits(), &result.EqualBitsReach);
        result.HasEqualBits = result.EqualBits.Ok;
    }
    result.Error = !result.Comparison.Ok               ? result.Comparison.Error
                   : equalBits && !result.HasEqualBits ? result.EqualBits.Error
                                                       : std::string();
    result.Ok = result.Error.empty();
    return result;
}

TPairComparison ComparePairs(const TPicture& picture, const TPicture& predictedSource,
                             const TMatrixPair& document, const TMatrixPair& comparison,
                             int quantiserScale, bool equalBits) {
    const TComparisonEncoder encoder{
        [&] { return EncodePreview(picture, predictedSource, comparison, quantiserScale); },
        [&](std::int64_t targetBits, TEqualBitsReach* reach) {
            return EncodeAtEqualBits(picture, predictedSource, comparison, targetBits, reach);
        }};
    return ComparePairs(EncodePreview(picture, predictedSource, document, quantiserScale), encoder,
                        equalBits);
}

} // namespace pellavo::media
