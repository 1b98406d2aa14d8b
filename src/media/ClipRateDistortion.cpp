#include "media/ClipRateDistortion.h"

#include "media/Mpeg2Codec.h"
#include "media/PictureMetrics.h"
#include "media/VideoPicture.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pellavo::media {

namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(100);

// One encode: a pair at a scale.
struct TJob {
    std::size_t Pair = 0;
    std::size_t Point = 0;
};

// What the workers share. Progress counts frames encoded plus frames measured.
struct TShared {
    const std::vector<TPicture>& Frames;
    const std::vector<TMatrixPair>& Pairs;
    const TClipSettings& Settings;
    std::vector<TJob> Jobs;
    std::atomic<std::size_t> NextJob{0};
    std::atomic<std::size_t> FramesDone{0};
    std::atomic<bool> Cancel{false};
    std::mutex Lock;
    std::condition_variable Finished;
    std::size_t Running = 0;
    std::string Error; // the first failure
    std::vector<TRdCurve> Curves;
};

std::string EncodeAll(TShared& shared, const TMatrixPair& pair, int scale,
                      std::vector<std::vector<std::uint8_t>>& packets) {
    const std::vector<TPicture>& frames = shared.Frames;
    std::string error;
    const TGopShape shape{shared.Settings.GopSize, shared.Settings.BFrames, true};
    const TCodecContextPtr encoder = OpenEncoder(frames.front(), pair, scale, error, shape);
    if (!encoder)
        return error;
    const int quality = FF_QP2LAMBDA * scale;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (shared.Cancel)
            return {};
        const TFramePtr frame = FrameOf(frames[i], static_cast<std::int64_t>(i), quality);
        if (!frame)
            return "Out of memory";
        if (error = EncodeFrame(encoder.get(), frame.get(), packets); !error.empty())
            return error;
        ++shared.FramesDone;
    }
    return EncodeFrame(encoder.get(), nullptr, packets);
}

TRdPoint Measure(TShared& shared, int scale, const std::vector<std::vector<std::uint8_t>>& packets,
                 const std::vector<TPicture>& decoded) {
    TRdPoint point;
    point.Scale = scale;
    for (const auto& bytes : packets)
        point.Bits += static_cast<std::int64_t>(bytes.size()) * 8;
    std::uint64_t squares = 0;
    std::uint64_t samples = 0;
    double ssim = 0;
    for (std::size_t i = 0; i < decoded.size() && !shared.Cancel; ++i) {
        const TPicture& original = shared.Frames[i];
        squares += PlaneSquaredError(original.Y.data(), decoded[i].Y.data(), original.Width,
                                     original.Height);
        samples += original.Y.size();
        ssim += LumaSsim(original, decoded[i]);
        ++shared.FramesDone;
    }
    point.PsnrY = PsnrOfSquaredError(squares, samples);
    point.SsimY = ssim / static_cast<double>(decoded.size());
    return point;
}

std::string RunJob(TShared& shared, const TJob& job) {
    const int scale = shared.Settings.Scales[job.Point];
    std::vector<std::vector<std::uint8_t>> packets;
    std::string error = EncodeAll(shared, shared.Pairs[job.Pair], scale, packets);
    if (!error.empty() || shared.Cancel)
        return error;
    std::vector<TPicture> decoded;
    if (error = DecodePackets(packets, decoded); !error.empty())
        return error;
    if (decoded.size() != shared.Frames.size())
        return "The decoder gave " + std::to_string(decoded.size()) + " frames of " +
               std::to_string(shared.Frames.size());
    const TRdPoint point = Measure(shared, scale, packets, decoded);
    const std::lock_guard<std::mutex> guard(shared.Lock);
    shared.Curves[job.Pair].Points[job.Point] = point;
    return {};
}

void Work(TShared& shared) {
    for (;;) {
        const std::size_t index = shared.NextJob++;
        if (index >= shared.Jobs.size() || shared.Cancel)
            break;
        if (std::string error = RunJob(shared, shared.Jobs[index]); !error.empty()) {
            const std::lock_guard<std::mutex> guard(shared.Lock);
            if (shared.Error.empty())
                shared.Error = error;
            shared.Cancel = true;
        }
    }
    const std::lock_guard<std::mutex> guard(shared.Lock);
    --shared.Running;
    shared.Finished.notify_all();
}

std::string CheckInput(const std::vector<TPicture>& frames, const TClipSettings& settings) {
    if (frames.empty())
        return "There are no frames to encode";
    const TPicture& first = frames.front();
    if (first.Empty() || first.Width % 16 || first.Height % 16)
        return "The frames' size is not a multiple of 16";
    for (const TPicture& frame : frames)
        if (frame.Width != first.Width || frame.Height != first.Height)
            return "The frames differ in size";
    if (settings.Scales.empty())
        return "There are no quantiser scales";
    for (const int scale : settings.Scales)
        if (scale < 1 || scale > 31)
            return "The quantiser scales must be 1 to 31";
    if (settings.GopSize < 1 || settings.BFrames < 0 || settings.BFrames >= settings.GopSize)
        return "The group of pictures must be at least one frame, with fewer bidirectional frames";
    return {};
}

} // namespace

const std::vector<int>& DefaultClipScales() {
    static const std::vector<int> scales = {2, 4, 8, 12, 16};
    return scales;
}

std::vector<TRatePoint> RatePoints(const TRdCurve& curve, TQualityMetric metric) {
    std::vector<TRatePoint> points;
    for (const TRdPoint& point : curve.Points)
        points.push_back({static_cast<double>(point.Bits),
                          metric == TQualityMetric::Ssim ? point.SsimY : point.PsnrY});
    return points;
}

TClipMeasurement MeasureClip(const std::vector<TPicture>& frames,
                             const std::vector<TMatrixPair>& pairs, const TClipSettings& settings,
                             const TProgressFunction& progress) {
    TClipMeasurement result;
    if (result.Error = CheckInput(frames, settings); !result.Error.empty())
        return result;
    TShared shared{frames, pairs, settings, {}, {}, {}, {}, {}, {}, 0, {}, {}};
    shared.Curves.assign(pairs.size(), TRdCurve{std::vector<TRdPoint>(settings.Scales.size())});
    // The finest scales take longest: they go first, so that the cores finish together.
    std::vector<std::size_t> order(settings.Scales.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&settings](std::size_t a, std::size_t b) {
        return settings.Scales[a] < settings.Scales[b];
    });
    for (const std::size_t point : order)
        for (std::size_t pair = 0; pair < pairs.size(); ++pair)
            shared.Jobs.push_back({pair, point});
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>(
        settings.Threads > 0 ? static_cast<std::size_t>(settings.Threads) : cores,
        std::max<std::size_t>(1, shared.Jobs.size()));
    const double total = static_cast<double>(shared.Jobs.size() * frames.size() * 2);
    std::vector<std::thread> workers;
    shared.Running = threads;
    for (std::size_t i = 0; i < threads; ++i)
        workers.emplace_back(Work, std::ref(shared));
    {
        std::unique_lock<std::mutex> lock(shared.Lock);
        // Progress first, so that even the shortest work can be cancelled.
        while (shared.Running > 0) {
            if (progress && !shared.Cancel) {
                lock.unlock();
                if (!progress(static_cast<double>(shared.FramesDone) / total))
                    result.Cancelled = true;
                lock.lock();
                if (result.Cancelled)
                    shared.Cancel = true;
            }
            shared.Finished.wait_for(lock, ProgressInterval);
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    result.Error = shared.Error;
    result.Curves = std::move(shared.Curves);
    result.Ok = result.Error.empty() && !result.Cancelled;
    return result;
}

namespace {
// Two notes as one: clauses separated by a semicolon, the first one capitalised.
std::string JoinNotes(const std::string& first, std::string second) {
    if (second.empty())
        return first;
    second[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(second[0])));
    return first + "; " + second;
}
} // namespace

TClip ReadClip(const std::string& path, std::optional<double> startSeconds, int count) {
    TClip clip;
    if (count < 1) {
        clip.Error = "At least one frame is needed";
        return clip;
    }
    const bool middle = !startSeconds;
    const TVideoInfo info = ProbeVideo(path);
    clip.FramesPerSecond = info.Ok ? info.FramesPerSecond : 0;
    if (middle) {
        if (!info.Ok) {
            clip.Error = info.Error;
            return clip;
        }
        const double span = info.FramesPerSecond > 0 ? count / info.FramesPerSecond : 0;
        startSeconds = std::max(0.0, (info.DurationSeconds - span) / 2);
    }
    TVideoPictures pictures = ReadVideoPictures(path, *startSeconds, count);
    // A container that misstates its length or rate (or whose sound outlasts its pictures) puts
    // the middle too late: then the frames come from the start, and the note says so.
    if (middle && pictures.Ok && static_cast<int>(pictures.Pictures.size()) < count &&
        *startSeconds > 0) {
        startSeconds = 0.0;
        pictures = ReadVideoPictures(path, 0.0, count);
        pictures.Note = JoinNotes(MiddlePastTheEndNote, pictures.Note);
    }
    clip.StartSeconds = *startSeconds;
    clip.Error = std::move(pictures.Error);
    clip.Note = std::move(pictures.Note);
    clip.Frames = std::move(pictures.Pictures);
    clip.Ok = pictures.Ok;
    return clip;
}

} // namespace pellavo::media
