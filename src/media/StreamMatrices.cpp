#include "media/StreamMatrices.h"

#include "core/io/FileAccess.h"
#include "core/streams/StreamMatrixParser.h"
#include "media/AvOwners.h"
#include "media/MediaError.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace pellavo::media {

namespace {
std::optional<TStreamKind> KindOf(const AVCodecParameters& codec) {
    switch (codec.codec_id) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
        return TStreamKind::Mpeg12;
    case AV_CODEC_ID_MPEG4:
        return TStreamKind::Mpeg4Part2;
    case AV_CODEC_ID_H264:
        return TStreamKind::H264;
    case AV_CODEC_ID_HEVC:
        return TStreamKind::Hevc;
    default:
        return std::nullopt;
    }
}

struct TOpenResult {
    TFormatContextPtr Input;
    std::string Error;
};

// Stops the demuxer's reading once it is past a position while no pair has been found: a
// demuxer skips the packets of discarded streams by itself, so only its reads can be counted.
struct TSearchBound {
    const AVFormatContext* Input = nullptr;
    std::int64_t LimitBytes = 0;
    bool Searching = false; // set once the file is open, cleared when a pair is found
    bool Reached = false;

    static int Interrupt(void* opaque) {
        auto* bound = static_cast<TSearchBound*>(opaque);
        if (!bound->Searching || !bound->Input || !bound->Input->pb)
            return 0;
        bound->Reached = avio_tell(bound->Input->pb) > bound->LimitBytes;
        return bound->Reached ? 1 : 0;
    }
};

std::string SearchLimitError(int searchLimitMiB) {
    return "No video header that sets matrices in the file's first " +
           std::to_string(searchLimitMiB) + " MiB; the rest of the file was not read";
}

TOpenResult OpenInput(const std::string& path, TSearchBound& bound) {
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return {nullptr, AvErrorText(AVERROR(ENOMEM))};
    bound.Input = context;
    context->interrupt_callback = {&TSearchBound::Interrupt, &bound};
    // Packets as the container stores them: no frame parsers, no values inferred from them.
    context->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "raw_packet_size", "65536", 0); // elementary streams in big pieces
    const std::string url = "file:" + path;
    const int status = avformat_open_input(&context, url.c_str(), nullptr, &options);
    const TDictionaryPtr optionsOwner(options);
    if (status < 0)
        return {nullptr, AvErrorText(status)};
    return {TFormatContextPtr(context), {}};
}

double SecondsOf(const AVPacket& packet, const AVStream& stream) {
    const std::int64_t time = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (time == AV_NOPTS_VALUE)
        return -1;
    return static_cast<double>(time) * av_q2d(stream.time_base);
}

// Follows the first video stream of a kind the parsers read, and ignores every other stream.
class TStreamFollower {
public:
    explicit TStreamFollower(AVFormatContext& input) : Input(input) {}

    // Takes one packet; returns the pairs it is the first to use.
    std::vector<TStreamPair> Take(const AVPacket& packet) {
        if (!Parser && !Choose(packet.stream_index))
            return {};
        if (packet.stream_index != Chosen) {
            Input.streams[packet.stream_index]->discard = AVDISCARD_ALL;
            return {};
        }
        Parser->Feed(packet.data, static_cast<std::size_t>(packet.size));
        LastPosition = packet.pos;
        LastSeconds = SecondsOf(packet, *Input.streams[Chosen]);
        return NewPairs(packet.pos);
    }

    // The file has ended: the last unit may hold fewer bytes than its parser collects.
    std::vector<TStreamPair> Finish() {
        if (!Parser)
            return {};
        Parser->Finish();
        return NewPairs(LastPosition);
    }

    [[nodiscard]] bool Found() const { return Parser != nullptr; }
    [[nodiscard]] int ChosenIndex() const { return Chosen; }
    [[nodiscard]] const TStreamMatrixParser* ChosenParser() const { return Parser.get(); }

private:
    // The pairs first used in the last packet, which lies at `packetPosition`.
    std::vector<TStreamPair> NewPairs(std::int64_t packetPosition) {
        std::vector<TStreamPair> pairs;
        for (TFoundPair& found : Parser->TakeNewPairs())
            pairs.push_back({found.Pair, std::move(found.Codec), PositionOf(found, packetPosition),
                             LastSeconds, found.Defaults, std::move(found.Note),
                             std::move(found.Damage), std::move(found.Lists)});
        return pairs;
    }

    // An elementary stream is the file itself, so the parser knows the exact byte; in a
    // container it is the packet's position.
    std::int64_t PositionOf(const TFoundPair& found, std::int64_t packetPosition) const {
        const bool elementary = std::strcmp(Input.iformat->name, "mpegvideo") == 0 ||
                                std::strcmp(Input.iformat->name, "m4v") == 0 ||
                                std::strcmp(Input.iformat->name, "h264") == 0 ||
                                std::strcmp(Input.iformat->name, "hevc") == 0;
        return elementary ? static_cast<std::int64_t>(found.StreamOffset) : packetPosition;
    }

    bool Choose(int index) {
        const AVCodecParameters& codec = *Input.streams[index]->codecpar;
        const std::optional<TStreamKind> kind = KindOf(codec);
        if (codec.codec_type != AVMEDIA_TYPE_VIDEO || !kind) {
            Input.streams[index]->discard = AVDISCARD_ALL;
            return false;
        }
        Chosen = index;
        Parser = std::make_unique<TStreamMatrixParser>(*kind);
        if (codec.extradata && codec.extradata_size > 0)
            Parser->FeedCodecConfig(codec.extradata,
                                    static_cast<std::size_t>(codec.extradata_size));
        for (unsigned i = 0; i < Input.nb_streams; ++i)
            if (static_cast<int>(i) != Chosen)
                Input.streams[i]->discard = AVDISCARD_ALL;
        return true;
    }

    AVFormatContext& Input;
    int Chosen = -1;
    std::unique_ptr<TStreamMatrixParser> Parser;
    std::int64_t LastPosition = -1;
    double LastSeconds = -1;
};

// A container that lists its streams in its header and lists none the parsers read is not
// read through to its end.
bool MayHoldReadableStream(const AVFormatContext& input) {
    if (input.ctx_flags & AVFMTCTX_NOHEADER)
        return true; // streams may still appear
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVCodecParameters& codec = *input.streams[i]->codecpar;
        if (codec.codec_type == AVMEDIA_TYPE_VIDEO && KindOf(codec))
            return true;
    }
    return false;
}

// Says which stream was read when the file has several that the parsers read.
std::string OtherStreamsNote(const AVFormatContext& input, const TStreamFollower& follower) {
    const auto readable =
        std::count_if(input.streams, input.streams + input.nb_streams, [](const AVStream* stream) {
            return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && KindOf(*stream->codecpar);
        });
    if (!follower.Found() || readable < 2)
        return {};
    return "the file has " + std::to_string(readable) + " video streams; stream " +
           std::to_string(follower.ChosenIndex()) + " was read, the others were skipped";
}

std::string NothingFoundError(const TStreamFollower& follower) {
    if (!follower.Found())
        return "The file has no MPEG-1, MPEG-2, MPEG-4 part 2, H.264 or HEVC video stream";
    const std::string problem = follower.ChosenParser()->Problem();
    return !problem.empty()
               ? problem
               : "No picture of the video stream follows a header that sets its matrices";
}
} // namespace

TStreamScanResult ExtractStreamMatrices(const std::string& path, bool all, int searchLimitMiB) {
    const TLibraryLog log;
    TStreamScanResult result;
    result.Error = RegularFileError(path);
    if (!result.Error.empty())
        return result;
    TSearchBound bound;
    bound.LimitBytes = static_cast<std::int64_t>(searchLimitMiB) << 20;
    TOpenResult opened = OpenInput(path, bound);
    if (!opened.Input) {
        result.Error = log.Explained(opened.Error);
        return result;
    }
    TPacketPtr packet(av_packet_alloc());
    if (!packet) {
        result.Error = AvErrorText(AVERROR(ENOMEM));
        return result;
    }
    TStreamFollower follower(*opened.Input);
    int status = MayHoldReadableStream(*opened.Input) ? 0 : AVERROR_EOF;
    bound.Searching = true;
    while (status == 0 && (all || result.Pairs.empty()) &&
           (status = av_read_frame(opened.Input.get(), packet.get())) >= 0) {
        for (TStreamPair& pair : follower.Take(*packet))
            result.Pairs.push_back(std::move(pair));
        bound.Searching = result.Pairs.empty();
        av_packet_unref(packet.get());
    }
    bound.Searching = false;
    if (bound.Reached && result.Pairs.empty()) {
        result.Error = SearchLimitError(searchLimitMiB);
        result.Note = OtherStreamsNote(*opened.Input, follower);
        return result;
    }
    if (status == AVERROR_EOF && (all || result.Pairs.empty()))
        for (TStreamPair& pair : follower.Finish())
            result.Pairs.push_back(std::move(pair));
    if (!all && result.Pairs.size() > 1)
        result.Pairs.resize(1); // one packet may start several pictures
    if (follower.Found())
        result.CutShort = follower.ChosenParser()->CutShort();
    if (status < 0 && status != AVERROR_EOF)
        result.Error = log.Explained(AvErrorText(status));
    else if (result.Pairs.empty())
        result.Error = NothingFoundError(follower);
    result.Note = OtherStreamsNote(*opened.Input, follower);
    result.Ok = !result.Pairs.empty();
    return result;
}

} // namespace pellavo::media
