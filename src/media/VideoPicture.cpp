#include "media/VideoPicture.h"

#include "core/io/FileAccess.h"
#include "media/AvOwners.h"
#include "media/MediaError.h"
#include "media/PixelConvert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace pellavo::media {

namespace {

// At most this many packets are read looking for the frame: a bound for broken files.
constexpr int MaxPacketsRead = 20000;
// Times are clamped to this before they become stream ticks, which they could overflow.
constexpr double MaxSeconds = 1e9;

struct TOpenVideo {
    TFormatContextPtr Format;
    TCodecContextPtr Decoder;
    int StreamIndex = -1;
    std::string Error;
};

bool IsVideo(const AVStream& stream) {
    return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC); // not a cover picture
}

int VideoStreamCount(const AVFormatContext& format) {
    return static_cast<int>(std::count_if(format.streams, format.streams + format.nb_streams,
                                          [](const AVStream* stream) { return IsVideo(*stream); }));
}

TOpenVideo OpenVideo(const std::string& path) {
    TOpenVideo video;
    if (const std::string why = RegularFileError(path); !why.empty()) {
        video.Error = path + ": " + why;
        return video;
    }
    // Only the file itself: a name that looks like a URL never reaches another protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    AVFormatContext* format = nullptr;
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    const TDictionaryPtr optionsOwner(options);
    if (opened < 0) {
        video.Error = "Cannot open " + path + ": " + AvErrorText(opened);
        return video;
    }
    video.Format.reset(format);
    if (const int code = avformat_find_stream_info(format, nullptr); code < 0) {
        video.Error = "Cannot read " + path + ": " + AvErrorText(code);
        return video;
    }
    const AVCodec* codec = nullptr;
    video.StreamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (video.StreamIndex < 0 || !codec) {
        video.Error = video.StreamIndex == AVERROR_DECODER_NOT_FOUND
                          ? "No decoder for the video stream of " + path
                          : "The file has no video stream: " + path;
        return video;
    }
    video.Decoder.reset(avcodec_alloc_context3(codec));
    if (!video.Decoder) {
        video.Error = "Out of memory";
        return video;
    }
    int code = avcodec_parameters_to_context(video.Decoder.get(),
                                             format->streams[video.StreamIndex]->codecpar);
    if (code >= 0)
        code = avcodec_open2(video.Decoder.get(), codec, nullptr);
    if (code < 0)
        video.Error = "Cannot decode the video stream: " + AvErrorText(code);
    return video;
}

const AVStream& StreamOf(const TOpenVideo& video) {
    return *video.Format->streams[video.StreamIndex];
}

double DurationOf(const TOpenVideo& video) {
    const AVStream& stream = StreamOf(video);
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    if (video.Format->duration != AV_NOPTS_VALUE && video.Format->duration > 0)
        return static_cast<double>(video.Format->duration) / AV_TIME_BASE;
    return 0;
}

// How long a frame is shown, in the stream's ticks; 0 when the stream does not say.
std::int64_t FrameTicks(const AVStream& stream) {
    const AVRational rate =
        stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 0;
    return av_rescale_q(1, av_inv_q(rate), stream.time_base);
}

struct TDecoded {
    TFramePtr Shown;    // the frame shown at the target time
    TFramePtr Next;     // the frame decoded after it, when one was
    bool Late = false;  // the first frame decoded comes after the target time
    bool Ended = false; // the file ended before a frame after the target time
    std::string Error;
    std::int64_t Start = 0; // the time the file starts at, in the stream's ticks
};

// Gives the decoder the next packet of the stream, or at the end of the file the request for
// the frames it still holds. False with `error` set when the decoder fails.
bool FeedDecoder(TOpenVideo& video, AVPacket& packet, std::string& error) {
    const int read = av_read_frame(video.Format.get(), &packet);
    const bool ours = read >= 0 && packet.stream_index == video.StreamIndex;
    const int sent = read < 0 ? avcodec_send_packet(video.Decoder.get(), nullptr)
                     : ours   ? avcodec_send_packet(video.Decoder.get(), &packet)
                              : 0;
    av_packet_unref(&packet);
    // A damaged packet costs its frame only; the decoder goes on with the next.
    if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR_EOF) {
        error = "Decoding the video failed: " + AvErrorText(sent);
        return false;
    }
    return true;
}

// Decodes from where the file stands and keeps the frame shown `offset` ticks after the start:
// the last one whose time is at or before it. Where the stream does not say when it starts (an
// elementary stream), its first frame does. After a seek, frames count only from a key frame
// on, as those before it lack their references.
TDecoded DecodeFrameAt(TOpenVideo& video, std::int64_t offset, bool afterSeek) {
    TDecoded result;
    TFramePtr frame(av_frame_alloc());
    TFramePtr shown(av_frame_alloc());
    TPacketPtr packet(av_packet_alloc());
    if (!frame || !shown || !packet) {
        result.Error = "Out of memory";
        return result;
    }
    std::int64_t start = StreamOf(video).start_time;
    // A frame without a time (an elementary stream's) follows the one before it.
    std::int64_t expected = start == AV_NOPTS_VALUE ? 0 : start;
    const std::int64_t ticks = std::max<std::int64_t>(FrameTicks(StreamOf(video)), 1);
    bool haveShown = false;
    bool usable = !afterSeek;
    for (int packets = 0; packets < MaxPacketsRead; ++packets) {
        int received;
        while ((received = avcodec_receive_frame(video.Decoder.get(), frame.get())) == 0) {
            std::int64_t& time = frame->best_effort_timestamp;
            if (time == AV_NOPTS_VALUE && afterSeek) {
                result.Late = true; // where a seek landed, no count says what time it is
                return result;
            }
            time = time == AV_NOPTS_VALUE ? expected : time;
            expected = time + ticks;
            start = start == AV_NOPTS_VALUE ? time : start;
            result.Start = start;
            usable = usable || frame->key_frame;
            if (usable && time > start + offset) {
                result.Late = !haveShown;
                result.Shown = std::move(haveShown ? shown : frame);
                if (haveShown)
                    result.Next = std::move(frame);
                return result;
            }
            if (usable) {
                std::swap(frame, shown);
                haveShown = true;
            }
            av_frame_unref(frame.get());
        }
        if (received != AVERROR(EAGAIN)) {
            result.Ended = received == AVERROR_EOF;
            break;
        }
        if (!FeedDecoder(video, *packet, result.Error))
            return result;
    }
    if (haveShown)
        result.Shown = std::move(shown);
    return result;
}

// Seeks to the key frame before the time and decodes from there; where the seek fails or lands
// where no usable frame comes before the time (a stream of one group of pictures, say), reads
// the file from its start, opening it again unless it stands there (`atStart`). Only a stream
// that says when it starts is seeked in, and back to its start only when it stands elsewhere.
TDecoded TakeFrameAt(TOpenVideo& video, const std::string& path, std::int64_t offset,
                     bool atStart) {
    const std::int64_t start = StreamOf(video).start_time;
    if ((offset > 0 || !atStart) && start != AV_NOPTS_VALUE &&
        av_seek_frame(video.Format.get(), video.StreamIndex, start + offset,
                      AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(video.Decoder.get()); // nothing of an earlier frame carries over
        TDecoded decoded = DecodeFrameAt(video, offset, true);
        if (!decoded.Error.empty() || (decoded.Shown && !decoded.Late))
            return decoded;
        atStart = false;
    }
    if (!atStart) {
        video = OpenVideo(path);
        if (!video.Error.empty())
            return {nullptr, nullptr, false, false, video.Error};
    }
    return DecodeFrameAt(video, offset, false);
}

// The stream's ticks of `seconds` after its start, clamped to the file's length where it is
// known, and to a bound where it is not.
std::int64_t TicksAfterStart(const TOpenVideo& video, double seconds) {
    double clamped = std::clamp(seconds, 0.0, MaxSeconds);
    if (const double duration = DurationOf(video); duration > 0)
        clamped = std::min(clamped, duration);
    return std::llround(clamped / av_q2d(StreamOf(video).time_base));
}

std::string NoFrameError(const TDecoded& decoded) {
    return decoded.Error.empty() ? "No frame of the video could be decoded" : decoded.Error;
}

// The decoder's next frame in order, reading on as it needs; nothing at the end of the file.
TFramePtr NextFrame(TOpenVideo& video, std::string& error) {
    TFramePtr frame(av_frame_alloc());
    TPacketPtr packet(av_packet_alloc());
    if (!frame || !packet) {
        error = "Out of memory";
        return nullptr;
    }
    for (int packets = 0; packets < MaxPacketsRead; ++packets) {
        const int received = avcodec_receive_frame(video.Decoder.get(), frame.get());
        if (received == 0)
            return frame;
        if (received != AVERROR(EAGAIN) || !FeedDecoder(video, *packet, error))
            return nullptr;
    }
    return nullptr;
}

TPictureResult ConvertFrame(const AVFrame& frame) {
    return ConvertToPicture(frame.data, frame.linesize, static_cast<AVPixelFormat>(frame.format),
                            frame.width, frame.height);
}

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string trimmed = text;
    trimmed.erase(trimmed.find_last_not_of('0') + 1);
    if (trimmed.back() == '.')
        trimmed.pop_back();
    return trimmed + " s";
}

// Adds a clause to a note of clauses separated by semicolons, the first one capitalised.
void AddToNote(std::string& note, std::string clause) {
    if (note.empty())
        clause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(clause[0])));
    note += (note.empty() ? "" : "; ") + clause;
}

class TOpenVideoFile : public TVideoFile {
public:
    explicit TOpenVideoFile(const std::string& path) : Path(path) {
        const TLibraryLog log;
        Video = OpenVideo(path);
        if (!Video.Error.empty()) {
            About.Error = log.Explained(Video.Error);
            return;
        }
        const AVStream& stream = StreamOf(Video);
        About.DurationSeconds = DurationOf(Video);
        for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate})
            if (About.FramesPerSecond == 0 && rate.num > 0 && rate.den > 0)
                About.FramesPerSecond = av_q2d(rate);
        About.Width = stream.codecpar->width;
        About.Height = stream.codecpar->height;
        About.Ok = true;
    }

    const TVideoInfo& Info() const override { return About; }

    TPictureResult PictureAt(double seconds) override {
        TPictureResult result;
        if (!About.Ok) {
            result.Error = About.Error;
            return result;
        }
        const TLibraryLog log;
        const int videoStreams = VideoStreamCount(*Video.Format);
        const int streamIndex = Video.StreamIndex;
        const AVRational timeBase = StreamOf(Video).time_base;
        const std::int64_t frameTicks = FrameTicks(StreamOf(Video));
        const TDecoded decoded = TakeFrame(seconds, log);
        if (!decoded.Shown) {
            result.Error = log.Explained(NoFrameError(decoded));
            return result;
        }
        const AVFrame& frame = *decoded.Shown;
        result = ConvertFrame(frame);
        if (!result.Ok)
            return result;
        const std::int64_t time = frame.best_effort_timestamp;
        result.FrameSeconds =
            std::max(0.0, static_cast<double>(time - decoded.Start) * av_q2d(timeBase));
        // Past the end when the file's last frame is no longer shown at the time asked for.
        const double frameEnd =
            result.FrameSeconds + static_cast<double>(frameTicks) * av_q2d(timeBase);
        if (decoded.Ended &&
            (frameTicks > 0 ? seconds >= frameEnd - 1e-9 : seconds > result.FrameSeconds))
            AddToNote(result.Note, "the video ends before " + SecondsText(seconds) +
                                       "; its last frame, at " + SecondsText(result.FrameSeconds) +
                                       ", is shown");
        if (videoStreams > 1)
            AddToNote(result.Note, "the file has " + std::to_string(videoStreams) +
                                       " video streams; stream " + std::to_string(streamIndex) +
                                       " is shown, the others were skipped");
        return result;
    }

    TVideoPictures PicturesAt(double seconds, int count) override {
        TVideoPictures result;
        if (!About.Ok) {
            result.Error = About.Error;
            return result;
        }
        const TLibraryLog log;
        TDecoded first = TakeFrame(seconds, log);
        if (!first.Shown) {
            result.Error = log.Explained(NoFrameError(first));
            return result;
        }
        // The frame shown at the time, then each next one.
        TFramePtr frame = std::move(first.Shown);
        TFramePtr next = std::move(first.Next);
        while (frame && static_cast<int>(result.Pictures.size()) < count) {
            TPictureResult picture = ConvertFrame(*frame);
            if (!picture.Ok) {
                result.Error = picture.Error;
                return result;
            }
            if (result.Pictures.empty())
                result.Note = picture.Note;
            result.Pictures.push_back(std::move(picture.Picture));
            frame = next ? std::move(next) : NextFrame(Video, result.Error);
            if (!result.Error.empty()) {
                result.Error = log.Explained(result.Error);
                return result;
            }
        }
        if (static_cast<int>(result.Pictures.size()) < count)
            AddToNote(result.Note,
                      "the file ends after " + std::to_string(result.Pictures.size()) + " frames");
        result.Ok = true;
        return result;
    }

private:
    // The frame shown at `seconds`, decoded from where the file stands or after a seek.
    TDecoded TakeFrame(double seconds, const TLibraryLog& log) {
        TDecoded decoded = TakeFrameAt(Video, Path, TicksAfterStart(Video, seconds), AtStart);
        AtStart = false;
        if (!Video.Error.empty()) { // opened again and failed: nothing more can be read
            About.Ok = false;
            About.Error = log.Explained(Video.Error);
        }
        return decoded;
    }

    std::string Path;
    TOpenVideo Video;
    TVideoInfo About;
    bool AtStart = true; // nothing has been read since the file was opened
};

} // namespace

std::unique_ptr<TVideoFile> OpenVideoFile(const std::string& path) {
    return std::make_unique<TOpenVideoFile>(path);
}

TVideoInfo ProbeVideo(const std::string& path) {
    return OpenVideoFile(path)->Info();
}

TPictureResult ReadVideoPicture(const std::string& path, double seconds) {
    return OpenVideoFile(path)->PictureAt(seconds);
}

TVideoPictures ReadVideoPictures(const std::string& path, double seconds, int count) {
    return OpenVideoFile(path)->PicturesAt(seconds, count);
}

} // namespace pellavo::media
