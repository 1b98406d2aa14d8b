#pragma once
// Owners for FFmpeg's C objects, each freed with its library's own function. Only the media
// layer's sources include this header.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace pellavo::media {

struct TCodecContextFree {
    void operator()(AVCodecContext* context) const {
        // A second pass's statistics are the caller's to free: libavcodec lets them be.
        if (context)
            av_freep(&context->stats_in);
        avcodec_free_context(&context);
    }
};
struct TDictionaryFree {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
struct TFormatContextFree {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct TFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct TPacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct TSwsFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextFree>;
using TDictionaryPtr = std::unique_ptr<AVDictionary, TDictionaryFree>;
using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextFree>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TSwsPtr = std::unique_ptr<SwsContext, TSwsFree>;

} // namespace pellavo::media
