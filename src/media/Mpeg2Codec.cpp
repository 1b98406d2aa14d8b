/*
 * Sets up libavcodec's encoders and decoders and drives them frame by frame. OpenEncoder picks the
 * encoder for the TCodec and gives it the picture's size, a clock of 25 frames a second, the group
 * of pictures, the rate (SetRate) and the pair's matrices, then the user's options last. It opens
 * the encoder inside a TLibraryLog, so that a refusal carries the library's reason. Callers wrap
 * pictures with FrameOf and pass them to EncodeFrame, which gathers packets and, with a
 * TEncodeRecord, their lambdas and first-pass statistics; DecodePackets opens a decoder and feeds
 * DecodePacket, copying each picture out with CopyFrame. ProbeSecondPass tries the second-pass
 * opening in a forked child, whose error lines reach the parent through a pipe by way of
 * ProbeLogFile.
 */
#include "media/Mpeg2Codec.h"

#include "core/formats/EncoderFormats.h"
#include "media/ChildProgram.h"
#include "media/MediaError.h"
#include "media/PreviewEncoder.h"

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
#include <cstdarg>
#include <cstdio>
#include <optional>

namespace pellavo::media {

namespace {

// Joins a step with libavcodec's text for its code: the step, ": ", then what AvErrorText gives.
std::string StepFailed(const std::string& step, int code) {
    return step + ": " + AvErrorText(code);
}

// libavcodec takes a matrix in natural order (8 x vertical frequency + horizontal), as ours is.
// It divides by the entries, so a 0 goes in as 1.
std::uint16_t* CodecMatrix(const TMatrixPair& pair, std::size_t offset) {
    // Allocated with av_malloc_array because libavcodec frees a context's intra_matrix and
    // inter_matrix itself. OpenEncoder turns a null result into "Out of memory".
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
    // The planes are borrowed, not copied, so the picture must stay alive and unchanged until the
    // frame has been sent.
    frame->data[0] = const_cast<std::uint8_t*>(picture.Y.data());
    frame->data[1] = const_cast<std::uint8_t*>(picture.U.data());
    frame->data[2] = const_cast<std::uint8_t*>(picture.V.data());
    // Line sizes equal the plane widths because TPicture's planes are packed row after row, as
    // CopyFrame fills them.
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
    // Stops at the first option refused, so later ones are never set. AV_OPT_SEARCH_CHILDREN
    // reaches the encoder's private options as well as the context's own. For example, a refused
    // option g with value x gives "The encoder refuses -g x: " followed by AvErrorText's words,
    // plus the library's logged reason in brackets when it gave one.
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
    // The fixed-scale form is a TEncoderRate with only Scale set, so SetRate takes its fixed-scale
    // branch for any scale above 0.
    return OpenEncoder(picture, pair, TEncoderRate{scale, 0, 0, nullptr}, error, shape, options,
                       codec);
}

namespace {

const AVCodec* FindEncoder(TCodec codec) {
    // Mpeg2, and any value not named in the switch, falls through to the MPEG-2 encoder looked up
    // by codec id. Each lookup gives null when this libavcodec lacks that encoder.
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
    // Xvid gets its own text because libavcodec has a libxvid encoder only when built with that
    // library.
    return codec == TCodec::Xvid
               ? "This libavcodec has no libxvid encoder"
               : std::string("The ") + CodecStandard(codec) + " video encoder is not available";
}

void SetRate(AVCodecContext& context, const TEncoderRate& rate) {
    // Scale wins over Bitrate: with Scale above 0, Bitrate, Pass and Stats are not read.
    if (rate.Scale > 0) {
        // A fixed quantiser scale: every macroblock at `scale`, no rate control.
        context.flags |= AV_CODEC_FLAG_QSCALE;
        // The lambda is FF_QP2LAMBDA (118) times the scale, so scale 4 gives 472.
        context.global_quality = FF_QP2LAMBDA * rate.Scale;
        context.qmin = MinQuantiserScale;
        context.qmax = MaxQuantiserScale;
        return;
    }
    // libavcodec's rate control with its own defaults, as the ffmpeg command line runs it.
    context.bit_rate = rate.Bitrate;
    // Pass 0 leaves both flags off, which means one pass of rate control.
    if (rate.Pass == 1)
        context.flags |= AV_CODEC_FLAG_PASS1;
    if (rate.Pass == 2) {
        context.flags |= AV_CODEC_FLAG_PASS2;
        // A null Stats gives an empty string. A failed av_strdup leaves stats_in null, which
        // OpenEncoder reports as "Out of memory".
        context.stats_in = av_strdup(rate.Stats ? rate.Stats->c_str() : "");
    }
}

} // namespace

TCodecContextPtr OpenEncoder(const TPicture& picture, const TMatrixPair& pair,
                             const TEncoderRate& rate, std::string& error, const TGopShape& shape,
                             const TEncoderOptions& options, TCodec codec) {
    // Catches what the libraries log during this opening, so that the refusals below can carry the
    // library's own reason.
    const TLibraryLog log;
    const AVCodec* encoder = FindEncoder(codec);
    // A missing encoder and a failed allocation both give EncoderMissingText.
    TCodecContextPtr context(encoder ? avcodec_alloc_context3(encoder) : nullptr);
    if (!context) {
        error = EncoderMissingText(codec);
        return nullptr;
    }
    context->width = picture.Width;
    context->height = picture.Height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // A fixed clock of 25 frames a second: the pts given to FrameOf count in ticks of 1/25 s.
    context->time_base = AVRational{1, 25};
    context->framerate = AVRational{25, 1};
    context->gop_size = shape.GopSize;
    context->max_b_frames = shape.BFrames;
    if (shape.ClosedGop)
        context->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    context->thread_count = 1;
    SetRate(*context, rate);
    const TMatrixPair given = PairForMpegEncoders(pair);
    context->intra_matrix = CodecMatrix(given, IntraOffset);
    context->inter_matrix = CodecMatrix(given, InterOffset);
    // Frame types follow the group of pictures alone, however different the pictures look.
    av_opt_set_int(context.get(), "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    // libavcodec's MPEG-4 encoder uses matrices only with MPEG quantisation.
    if (codec == TCodec::Mpeg4)
        av_opt_set_int(context.get(), "mpeg_quant", 1, AV_OPT_SEARCH_CHILDREN);
    // All the allocations are checked here together, after the last one, so any one that failed
    // gives the same error.
    if (!context->intra_matrix || !context->inter_matrix ||
        (rate.Pass == 2 && !context->stats_in)) {
        error = "Out of memory";
        return nullptr;
    }
    // The user's options are set after every setting above, so a user option overrides the
    // program's setting of the same name.
    if (error = SetOptions(context.get(), options, log); !error.empty())
        return nullptr;
    // Opening reads everything set above. Its failure text carries the library's logged reason
    // when there is one.
    if (const int code = avcodec_open2(context.get(), encoder, nullptr); code < 0) {
        error = log.Explained(StepFailed(
            std::string("Opening the ") + CodecStandard(codec) + " encoder failed", code));
        return nullptr;
    }
    return context;
}

namespace {

// Set only in the forked child, right before its callback is installed. The value -1 everywhere
// else makes ProbeLogLine drop every line.
int ProbeLogFile = -1; // in a probing child: where its libraries' error lines go

// Only error level and more severe levels pass, since libav's levels grow less severe as their
// numbers rise. A longer line is cut: a 600-character line is written as its first 511 characters,
// and an empty or failed format writes nothing.
void ProbeLogLine(void* /*object*/, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR || ProbeLogFile < 0)
        return;
    char text[512];
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length > 0)
        (void)!write(ProbeLogFile, text, std::min<std::size_t>(sizeof text - 1, length));
}

// The last line of a child's error text, without the library's "[lavc rc] " tag.
std::string LastLine(const std::string& said) {
    // For example, "[lavc rc] Error: bitrate too low." loses its tag, its "Error: " and its full
    // stop, leaving "bitrate too low". The prefixes are stripped only in this order, so an "Error:
    // " that comes before the tag stays.
    std::string text = LastLineOf(said);
    if (text.rfind("[lavc rc] ", 0) == 0)
        text = text.substr(10);
    if (text.rfind("Error: ", 0) == 0)
        text = text.substr(7);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// How long the parent waits for a probing child before killing it.
constexpr int ProbeWaitSeconds = 60;

// What the child writes into `fd` until it closes its end; nothing when it takes longer than
// `seconds`.
std::optional<std::string> ReadChildUntilEnd(int fd, int seconds) {
    // The deadline is fixed once, so the total wait stays within `seconds` however many reads the
    // output takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string said;
    char buffer[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is recomputed each round, so a slow trickle of output still ends at the
        // deadline.
        if (left.count() <= 0)
            return std::nullopt;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        // A signal that interrupts poll or read only restarts the round.
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero ready means the deadline passed, which gives nullopt; a failed poll returns what
        // was read so far.
        if (ready <= 0)
            return ready == 0 ? std::nullopt : std::optional<std::string>(said);
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // End of file, which comes once every write end is closed (as when the child exits), or a
        // failed read ends the call with what was read.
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
    // The child runs OpenEncoder, so that the double free the header describes ends the child and
    // not this process.
    const pid_t child = fork();
    if (child == 0) {
        // The child keeps only the write end, and its stderr goes to /dev/null.
        close(pipeEnds[0]);
        // The C library's own report of the double free is no concern of the user's.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        // From here on, the child's error lines go to the pipe through ProbeLogLine instead of to
        // any TLibraryLog.
        ProbeLogFile = pipeEnds[1];
        av_log_set_callback(ProbeLogLine);
        std::string error;
        const bool opened =
            OpenEncoder(picture, pair, rate, error, shape, options, codec) != nullptr;
        // _exit skips exit handlers, and the exit status is the answer: 0 when the encoder opened.
        _exit(opened ? 0 : 1);
    }
    // The parent closes its copy of the write end, so the read below sees end of file once the
    // child's copy closes. When fork failed, this read ends at once and the probe counts as
    // passed.
    close(pipeEnds[1]);
    const std::optional<std::string> said = ReadChildUntilEnd(pipeEnds[0], ProbeWaitSeconds);
    close(pipeEnds[0]);
    if (child < 0)
        return {};
    // A child forked from a process with other threads may find a lock held for ever.
    if (!said)
        kill(child, SIGKILL);
    // The child is reaped in every case, after being killed when it overran its time.
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!said)
        return "the encoder's second pass could not be tried within " +
               std::to_string(ProbeWaitSeconds) + " s";
    // Only a normal exit with status 0 means the second pass opened. A child that exited
    // otherwise, or was ended by a signal, is explained by its last logged line.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    const std::string reason = LastLine(*said);
    // A child that logged nothing gets a fixed text.
    return reason.empty() ? "the encoder could not open its second pass" : reason;
}

namespace {

// A packet's quality (its lambda, in the encoder's side data) and, in a first pass, the line of
// statistics the encoder wrote for it.
void Record(const AVCodecContext& context, const AVPacket& packet, TEncodeRecord& record) {
    // The QUALITY_STATS side data begins with the frame's quality as a 32-bit little-endian
    // number, and data of fewer than 4 bytes is skipped. Only packets that carry it count in
    // Packets, so LambdaSum / Packets is the mean lambda.
    std::size_t size = 0;
    if (const std::uint8_t* stats =
            av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, &size);
        stats && size >= 4) {
        record.LambdaSum += static_cast<double>(AV_RL32(stats));
        ++record.Packets;
    }
    // When the encoder writes first-pass statistics, each recorded packet appends the current
    // stats_out text; the joined text is what TEncoderRate::Stats gives the second pass.
    if (context.stats_out)
        record.Stats += context.stats_out;
}

} // namespace

// Sends one frame (or the end, for a null frame) and appends the packets it gives.
std::string EncodeFrame(AVCodecContext* context, const AVFrame* frame,
                        std::vector<std::vector<std::uint8_t>>& packets, TEncodeRecord* record) {
    // A null frame puts the encoder into draining, after which receiving runs until AVERROR_EOF.
    if (const int code = avcodec_send_frame(context, frame); code < 0)
        return StepFailed("Encoding failed", code);
    TPacketPtr packet(av_packet_alloc());
    if (!packet)
        return "Out of memory";
    for (;;) {
        // EAGAIN means the encoder needs more frames and EOF means it is drained; both end this
        // call without error.
        const int code = avcodec_receive_packet(context, packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return {};
        if (code < 0)
            return StepFailed("Encoding failed", code);
        // The bytes are copied into the list before av_packet_unref, which lets the same packet be
        // reused for the next receive.
        packets.emplace_back(packet->data, packet->data + packet->size);
        if (record)
            Record(*context, *packet, *record);
        av_packet_unref(packet.get());
    }
}

void CopyFrame(const AVFrame& frame, TPicture& picture) {
    // A size change replaces the picture with a blank one of the frame's size, so the planes below
    // are big enough.
    if (picture.Width != frame.width || picture.Height != frame.height)
        picture = BlankPicture(frame.width, frame.height);
    const auto copyPlane = [&frame](int plane, std::vector<std::uint8_t>& to, int width,
                                    int height) {
        // The copy goes row by row because the frame's line size may exceed the plane width; only
        // `width` bytes of each row go into the packed plane.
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
    // Every codec but Mpeg2 decodes with the MPEG-4 decoder, since both MPEG-4 encoders make
    // MPEG-4 part 2 streams.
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
    // The packet borrows the bytes, so they must stay valid through avcodec_send_packet.
    if (bytes) {
        packet->data = const_cast<std::uint8_t*>(bytes->data());
        packet->size = static_cast<int>(bytes->size());
    }
    // Null bytes send a null packet, which starts draining the decoder.
    if (const int code = avcodec_send_packet(context, bytes ? packet.get() : nullptr); code < 0)
        return StepFailed("Decoding failed", code);
    for (;;) {
        // Loops until the decoder asks for more input or is drained, handing each frame to `take`.
        const int code = avcodec_receive_frame(context, frame.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return {};
        if (code < 0)
            return StepFailed("Decoding failed", code);
        // The frame is unreferenced after `take`, so `take` must copy what it keeps, as CopyFrame
        // does; an error from `take` stops the loop.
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
    // The first failing packet stops the decoding, and the pictures decoded so far stay in
    // `pictures`.
    for (const auto& bytes : packets)
        if (error = DecodePacket(context.get(), &bytes, append); !error.empty())
            return error;
    // The final null packet drains the pictures the decoder still holds, such as those held back
    // for reordering around bidirectional frames.
    return DecodePacket(context.get(), nullptr, append);
}

} // namespace pellavo::media
