#include "media/VideoPicture.h"

#include "media/AvOwners.h"
#include "media/MediaError.h"
#include "media/PixelConvert.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace pellavo::media {

namespace {

// At most this many packets are read looking for the frame: a bound for broken files.
constexpr int MaxPacketsRead = 20000;

struct TOpenVideo {
    TFormatContextPtr Format;
    TCodecContextPtr Decoder;
    int StreamIndex = -1;
    std::string Error;
};

TOpenVideo OpenVideo(const std::string& path) {
    TOpenVideo video;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        video.Error = "Not a regular file: " + path;
        return video;
    }
    AVFormatContext* format = nullptr;
    if (const int code = avformat_open_input(&format, path.c_str(), nullptr, nullptr); code < 0) {
        video.Error = "Cannot open " + path + ": " + AvErrorText(code);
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

// A target of DecodeUntil that the next frame meets, with or without a time.
constexpr std::int64_t AnyFrame = std::numeric_limits<std::int64_t>::min();

// Decodes from the current position until a frame at or after `target`; the last frame
// decoded when none is.
TFramePtr DecodeUntil(TOpenVideo& video, std::int64_t target, std::string& error) {
    TFramePtr frame(av_frame_alloc());
    TFramePtr last(av_frame_alloc());
    TPacketPtr packet(av_packet_alloc());
    if (!frame || !last || !packet) {
        error = "Out of memory";
        return nullptr;
    }
    bool haveLast = false;
    bool draining = false;
    for (int packets = 0; packets < MaxPacketsRead;) {
        const int received = avcodec_receive_frame(video.Decoder.get(), frame.get());
        if (received == 0) {
            haveLast = true;
            std::swap(frame, last);
            av_frame_unref(frame.get());
            if (target == AnyFrame || (last->best_effort_timestamp != AV_NOPTS_VALUE &&
                                       last->best_effort_timestamp >= target))
                return last;
            continue;
        }
        if (received != AVERROR(EAGAIN) || draining)
            break;
        const int read = av_read_frame(video.Format.get(), packet.get());
        if (read < 0) {
            draining = true;
            avcodec_send_packet(video.Decoder.get(), nullptr);
            continue;
        }
        ++packets;
        if (packet->stream_index == video.StreamIndex)
            avcodec_send_packet(video.Decoder.get(), packet.get());
        av_packet_unref(packet.get());
    }
    if (!haveLast) {
        error = "No frame of the video could be decoded";
        return nullptr;
    }
    return last;
}

} // namespace

TVideoInfo ProbeVideo(const std::string& path) {
    TVideoInfo info;
    TOpenVideo video = OpenVideo(path);
    if (!video.Error.empty()) {
        info.Error = video.Error;
        return info;
    }
    const AVStream* stream = video.Format->streams[video.StreamIndex];
    if (stream->duration != AV_NOPTS_VALUE)
        info.DurationSeconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    else if (video.Format->duration != AV_NOPTS_VALUE)
        info.DurationSeconds = static_cast<double>(video.Format->duration) / AV_TIME_BASE;
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate})
        if (info.FramesPerSecond == 0 && rate.num > 0 && rate.den > 0)
            info.FramesPerSecond = av_q2d(rate);
    info.Width = stream->codecpar->width;
    info.Height = stream->codecpar->height;
    info.Ok = true;
    return info;
}

namespace {

// The stream's time of `seconds` after its start; seeks there when it is not the start.
std::int64_t SeekTo(TOpenVideo& video, double seconds) {
    const AVStream* stream = video.Format->streams[video.StreamIndex];
    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const std::int64_t target =
        start + std::llround(std::max(0.0, seconds) / av_q2d(stream->time_base));
    if (seconds > 0)
        av_seek_frame(video.Format.get(), video.StreamIndex, target, AVSEEK_FLAG_BACKWARD);
    return target;
}

TPictureResult ConvertFrame(const AVFrame& frame) {
    return ConvertToPicture(frame.data, frame.linesize, static_cast<AVPixelFormat>(frame.format),
                            frame.width, frame.height);
}

} // namespace

TPictureResult ReadVideoPicture(const std::string& path, double seconds) {
    TPictureResult result;
    TOpenVideo video = OpenVideo(path);
    if (!video.Error.empty()) {
        result.Error = video.Error;
        return result;
    }
    const TFramePtr frame = DecodeUntil(video, SeekTo(video, seconds), result.Error);
    if (!frame)
        return result;
    return ConvertFrame(*frame);
}

TVideoPictures ReadVideoPictures(const std::string& path, double seconds, int count) {
    TVideoPictures result;
    TOpenVideo video = OpenVideo(path);
    if (!video.Error.empty()) {
        result.Error = video.Error;
        return result;
    }
    // The first frame at the time, then each next one.
    std::int64_t target = SeekTo(video, seconds);
    while (static_cast<int>(result.Pictures.size()) < count) {
        std::string error;
        const TFramePtr frame = DecodeUntil(video, target, error);
        if (!frame) {
            if (result.Pictures.empty())
                result.Error = error;
            break;
        }
        TPictureResult picture = ConvertFrame(*frame);
        if (!picture.Ok) {
            result.Error = picture.Error;
            return result;
        }
        if (result.Pictures.empty())
            result.Note = picture.Note;
        result.Pictures.push_back(std::move(picture.Picture));
        target = AnyFrame;
    }
    if (!result.Error.empty())
        return result;
    if (static_cast<int>(result.Pictures.size()) < count)
        result.Note += (result.Note.empty() ? "" : "; ") + std::string("the file ends after ") +
                       std::to_string(result.Pictures.size()) + " frames";
    result.Ok = true;
    return result;
}

} // namespace pellavo::media
