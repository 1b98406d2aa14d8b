/*
 * Measures a clip's rate–distortion curves. Each matrix pair is encoded at each point, a fixed
 * quantiser scale or a target bitrate, then decoded as it goes and compared with the original
 * frames for luma PSNR and SSIM. MeasureFrames checks the input and builds one job per pair and
 * point. Worker threads share a TShared: they claim jobs through an atomic counter, write results
 * into curve slots made beforehand, and the first error cancels the rest. The calling thread
 * reports progress until no worker runs. The file also plans and reads a clip from a video file,
 * checking its memory need first.
 */
#include "media/ClipRateDistortion.h"

#include "core/picture/PictureMetrics.h"
#include "media/ClipMemory.h"
#include "media/Mpeg2Codec.h"
#include "media/PointSums.h"
#include "media/PreviewEncoder.h"
#include "media/VideoPicture.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace pellavo::media {

namespace {

// Progress is reported, and a cancel from the progress function noticed, about this often.
constexpr auto ProgressInterval = std::chrono::milliseconds(100);

// One encode: a pair at a scale.
struct TJob {
    std::size_t Pair = 0;
    // Index into Scales or Bitrates, whichever the settings use.
    std::size_t Point = 0;
};

// What the workers share. Progress counts frames encoded plus frames measured. The frames are
// held once, by the caller; each worker keeps only the picture it is measuring.
struct TShared {
    TFrameRange Frames;
    // These belong to the caller and must outlive the workers; MeasureFrames joins every worker
    // before it returns.
    const std::vector<TMatrixPair>& Pairs;
    const TClipSettings& Settings;
    std::vector<TJob> Jobs;
    // Each worker takes the next index with a fetch-add. An index past the end means no work is
    // left.
    std::atomic<std::size_t> NextJob{0};
    std::atomic<std::size_t> FramesDone{0};
    std::atomic<bool> Cancel{false};
    std::mutex Lock;
    std::condition_variable Finished;
    // Running and Error are guarded by Lock. Finished is signalled each time a worker leaves.
    std::size_t Running = 0;
    std::string Error; // the first failure
    // One curve per pair, each sized to the point count before any worker starts, so workers only
    // fill slots that already exist.
    std::vector<TRdCurve> Curves;
};

TGopShape ShapeOf(const TClipSettings& settings) {
    return TGopShape{settings.GopSize, settings.BFrames, true};
}

// What a two-pass encode's first pass leaves: the statistics its second pass reads, and whether
// the bitrate lies within the encoder's reach.
struct TFirstPass {
    std::string Stats;
    std::int64_t Bits = 0;
    double MeanScale = 0;
    // Starts at 31, the top of the 1 to 31 range that CheckInput allows, and is replaced by the
    // encoder's qmax once the encoder opens.
    int LargestScale = 31;
};

// The first pass. Its figures say whether the second can run: libavcodec refuses (and on some
// versions crashes on) a second pass whose bitrate lies beyond its largest scale.
std::string FirstPass(TShared& shared, const TMatrixPair& pair, std::int64_t bitrate,
                      TFirstPass& pass) {
    const TFrameRange frames = shared.Frames;
    std::string error;
    const TCodecContextPtr encoder = OpenEncoder(
        frames[0], pair, TEncoderRate{0, bitrate, 1, nullptr}, error, ShapeOf(shared.Settings),
        shared.Settings.EncoderOptions, shared.Settings.Codec);
    if (!encoder)
        return error;
    pass.LargestScale = encoder->qmax;
    TEncodeRecord record;
    std::vector<std::vector<std::uint8_t>> packets;
    // The loop runs one step past the last frame. At i == Count a null frame is passed as the end
    // of the encoder's input, so packets it still holds come out and are counted.
    for (std::size_t i = 0; i <= frames.Count; ++i) {
        // A cancel returns no error; callers check Cancel themselves.
        if (shared.Cancel)
            return {};
        const bool end = i == frames.Count;
        const TFramePtr frame = end ? nullptr : FrameOf(frames[i], static_cast<std::int64_t>(i), 0);
        if (!end && !frame)
            return OutOfMemoryText("encoding");
        if (error = EncodeFrame(encoder.get(), frame.get(), packets, &record); !error.empty())
            return error;
        for (const auto& bytes : packets)
            pass.Bits += static_cast<std::int64_t>(bytes.size()) * 8;
        packets.clear();
        if (!end)
            ++shared.FramesDone;
    }
    pass.Stats = std::move(record.Stats);
    // Lambdas summed per packet, divided by the packets and by FF_QP2LAMBDA, turn back into a mean
    // quantiser scale. It is zero when no packet was recorded.
    pass.MeanScale = record.Packets > 0 ? record.LambdaSum / record.Packets / FF_QP2LAMBDA : 0;
    return {};
}

// The bits a bitrate should spend on the clip: the bitrate times the clip's length in seconds at
// ClipFrameRate. At 2,000,000 bit/s, frames lasting two seconds give 4,000,000 bits.
double TargetBits(std::int64_t bitrate, std::size_t frames) {
    return static_cast<double>(bitrate) * static_cast<double>(frames) / ClipFrameRate;
}

// One encode (a pair at a point), decoded and measured picture by picture as it goes.
std::string EncodeAndMeasure(TShared& shared, const TMatrixPair& pair, const TEncoderRate& rate,
                             TPointSums& sums, TEncodeRecord& record, int& minimumScale) {
    const TFrameRange frames = shared.Frames;
    std::string error;
    const TClipSettings& settings = shared.Settings;
    const TCodecContextPtr encoder = OpenEncoder(frames[0], pair, rate, error, ShapeOf(settings),
                                                 settings.EncoderOptions, settings.Codec);
    // The decoder opens only when the encoder did. Either one failing leaves its reason in error.
    const TCodecContextPtr decoder = encoder ? OpenDecoder(error, settings.Codec) : nullptr;
    if (!decoder)
        return error;
    minimumScale = encoder->qmin;
    TPicture decoded;
    const TPictureTaker measure =
        MeasuringTaker(frames, sums, decoded, [&shared] { ++shared.FramesDone; });
    std::vector<std::vector<std::uint8_t>> packets;
    // Each frame carries the scale as a lambda; with a bitrate the scale is 0.
    const int quality = FF_QP2LAMBDA * rate.Scale;
    for (std::size_t i = 0; i <= frames.Count; ++i) {
        if (shared.Cancel)
            return {};
        const bool end = i == frames.Count;
        const TFramePtr frame =
            end ? nullptr : FrameOf(frames[i], static_cast<std::int64_t>(i), quality);
        if (!end && !frame)
            return OutOfMemoryText("encoding");
        if (error = EncodeFrame(encoder.get(), frame.get(), packets, &record); !error.empty())
            return error;
        for (const auto& bytes : packets) {
            // Bits are counted from the packet sizes, before the packets are decoded.
            sums.Bits += static_cast<std::int64_t>(bytes.size()) * 8;
            if (error = DecodePacket(decoder.get(), &bytes, measure); !error.empty())
                return error;
        }
        packets.clear();
        if (!end)
            ++shared.FramesDone;
    }
    // A null packet ends the decoder's input, so the pictures it still holds are measured too.
    return DecodePacket(decoder.get(), nullptr, measure);
}

std::string RunJob(TShared& shared, const TJob& job) {
    const TClipSettings& settings = shared.Settings;
    // No bitrates means the points are fixed scales.
    const bool fixed = settings.Bitrates.empty();
    TEncoderRate rate;
    TFirstPass first;
    double target = 0;
    std::string refusal; // libavcodec's words refusing the second pass
    if (fixed) {
        rate.Scale = settings.Scales[job.Point];
    } else {
        const std::int64_t bitrate = settings.Bitrates[job.Point];
        target = TargetBits(bitrate, shared.Frames.Count);
        // The first pass runs only for bitrate points. A cancel during it returns with no error.
        if (std::string error = FirstPass(shared, shared.Pairs[job.Pair], bitrate, first);
            !error.empty() || shared.Cancel)
            return error;
        // Beyond reach, the point is the encode at the largest scale, and stuck.
        rate = TEncoderRate{0, bitrate, 2, &first.Stats};
        // A non-empty answer from the probe is kept as the refusal. The point then becomes a plain
        // encode at the first pass's largest scale, with no bitrate and no statistics.
        refusal = ProbeSecondPass(shared.Frames[0], shared.Pairs[job.Pair], rate, ShapeOf(settings),
                                  settings.EncoderOptions, settings.Codec);
        if (!refusal.empty())
            rate = TEncoderRate{first.LargestScale, 0, 0, nullptr};
    }
    TPointSums sums;
    TEncodeRecord record;
    int minimumScale = 0;
    const std::string error =
        EncodeAndMeasure(shared, shared.Pairs[job.Pair], rate, sums, record, minimumScale);
    if (!error.empty() || shared.Cancel)
        return error;
    // Every encoded frame must come back from the decoder. A shortfall fails the job instead of
    // giving a point measured on fewer frames.
    if (sums.Shown != shared.Frames.Count)
        return "The decoder gave " + std::to_string(sums.Shown) + " frames of " +
               std::to_string(shared.Frames.Count);
    TRdPoint point;
    // A point records either its scale or its bitrate, and the other stays zero.
    point.Scale = fixed ? rate.Scale : 0;
    point.Bitrate = fixed ? 0 : settings.Bitrates[job.Point];
    FillPoint(sums, point);
    point.MeanScale = record.Packets > 0 ? record.LambdaSum / record.Packets / FF_QP2LAMBDA : 0;
    if (!fixed) {
        // A refused bitrate is always stuck, and the reason names the scale used and how far its
        // bits fall from the target. Otherwise StuckReason decides from the bits, the target and
        // the mean scale against the encoder's minimum.
        point.StuckReason = rate.Scale > 0 ? "the rate control refused the bitrate (" + refusal +
                                                 "); at the largest scale, " +
                                                 std::to_string(rate.Scale) + ", it spends " +
                                                 PercentOff(static_cast<double>(point.Bits), target)
                                           : StuckReason(static_cast<double>(point.Bits), target,
                                                         point.MeanScale, minimumScale);
        point.Stuck = !point.StuckReason.empty();
    }
    // Each job writes only its own pair and point slot, under the shared lock.
    const std::lock_guard<std::mutex> guard(shared.Lock);
    shared.Curves[job.Pair].Points[job.Point] = point;
    return {};
}

// A job's failure, an allocation's included: an error for the caller, never an abort.
std::string RunJobSafely(TShared& shared, const TJob& job) {
    try {
        return RunJob(shared, job);
    } catch (const std::bad_alloc&) {
        return OutOfMemoryText("encoding the clip");
    } catch (const std::exception& failure) {
        return std::string("Encoding the clip failed: ") + failure.what();
    }
}

void Work(TShared& shared) {
    for (;;) {
        const std::size_t index = shared.NextJob++;
        if (index >= shared.Jobs.size() || shared.Cancel)
            break;
        if (std::string error = RunJobSafely(shared, shared.Jobs[index]); !error.empty()) {
            const std::lock_guard<std::mutex> guard(shared.Lock);
            if (shared.Error.empty())
                shared.Error = error;
            // Only the first error is kept. Cancel then stops the other workers at their next
            // check, and later errors are dropped.
            shared.Cancel = true;
        }
    }
    // Leaving is announced under the lock, so the waiting thread cannot miss the last decrement.
    const std::lock_guard<std::mutex> guard(shared.Lock);
    --shared.Running;
    shared.Finished.notify_all();
}

std::string CheckInput(TFrameRange frames, const TClipSettings& settings) {
    if (frames.Count == 0)
        return "There are no frames to encode";
    const TPicture& first = frames[0];
    // Sides must be multiples of 16, the width of a macroblock, and every later frame must match
    // the first.
    if (first.Empty() || first.Width % 16 || first.Height % 16)
        return "The frames' size is not a multiple of 16";
    for (std::size_t i = 0; i < frames.Count; ++i)
        if (frames[i].Width != first.Width || frames[i].Height != first.Height)
            return "The frames differ in size";
    if (PointCount(settings) == 0)
        return "There are no quantiser scales";
    for (const int scale : settings.Scales)
        if (scale < 1 || scale > 31)
            return "The quantiser scales must be 1 to 31";
    for (const std::int64_t bitrate : settings.Bitrates)
        if (bitrate < 1000)
            return "A bitrate must be at least 1000 bits a second";
    // A group of 12 with 2 bidirectional frames passes; 12 bidirectional frames in a group of 12
    // fail.
    if (settings.GopSize < 1 || settings.BFrames < 0 || settings.BFrames >= settings.GopSize)
        return "The group of pictures must be at least one frame, with fewer bidirectional frames";
    return {};
}

// As many workers as the system lets start, at least one; each counted as running.
std::string StartWorkers(TShared& shared, std::size_t threads, std::vector<std::thread>& workers) {
    try {
        workers.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i) {
            {
                const std::lock_guard<std::mutex> guard(shared.Lock);
                // Running rises before the thread exists, so the worker's own decrement in Work
                // always comes after it and the count cannot wrap below zero.
                ++shared.Running;
            }
            try {
                workers.emplace_back(Work, std::ref(shared));
            } catch (...) {
                const std::lock_guard<std::mutex> guard(shared.Lock);
                --shared.Running;
                throw;
            }
        }
    } catch (const std::exception& failure) {
        // Only a total failure is an error; fewer threads than asked simply share the jobs.
        if (workers.empty())
            return std::string("No encoding thread could be started: ") + failure.what();
    }
    return {};
}

} // namespace

TPictureTaker MeasuringTaker(TFrameRange frames, TPointSums& sums, TPicture& decoded,
                             std::function<void()> measured) {
    return [frames, &sums, &decoded, measured](const AVFrame& frame) {
        // A surplus picture is reported instead of being matched past the last original.
        if (sums.Shown >= frames.Count)
            return std::string("The decoder gave more frames than were encoded");
        CopyFrame(frame, decoded);
        // Shown also indexes the next original, so decoded pictures are matched with originals in
        // the order they come out.
        const TPicture& original = frames[sums.Shown++];
        sums.Squares +=
            PlaneSquaredError(original.Y.data(), decoded.Y.data(), original.Width, original.Height);
        // Squared error and samples are summed over the whole clip, so PSNR comes from the clip's
        // total error, not from an average of per-frame PSNRs.
        sums.Samples += original.Y.size();
        sums.Ssim += LumaSsim(original, decoded);
        if (measured)
            measured();
        return std::string();
    };
}

void FillPoint(const TPointSums& sums, TRdPoint& point) {
    point.Bits = sums.Bits;
    point.PsnrY = PsnrOfSquaredError(sums.Squares, sums.Samples);
    // SSIM is the mean of the per-frame values, and zero when no frame was shown.
    point.SsimY = sums.Shown > 0 ? sums.Ssim / static_cast<double>(sums.Shown) : 0;
}

TEncodeCheck CheckEncode(const TClipSettings& settings) {
    TEncodeCheck check;
    const TGopShape shape{settings.GopSize, settings.BFrames, true};
    // A blank 64 x 64 picture with the flat matrices is enough to learn what the encoder makes of
    // the settings: the group size and B-frames it kept, or why it refuses them.
    const TCodecContextPtr encoder = OpenEncoder(BlankPicture(64, 64), FlatTemplate, 4, check.Error,
                                                 shape, settings.EncoderOptions, settings.Codec);
    if (encoder) {
        check.GopSize = encoder->gop_size;
        check.BFrames = encoder->max_b_frames;
    }
    // XviD with bidirectional frames is refused here even when the encoder opened.
    if (check.Error.empty() && settings.Codec == TCodec::Xvid && check.BFrames > 0)
        check.Error = XvidBFramesText;
    return check;
}

TClipMeasurement MeasureClip(const std::vector<TPicture>& frames,
                             const std::vector<TMatrixPair>& pairs, const TClipSettings& settings,
                             const TProgressFunction& progress) {
    return MeasureFrames(TFrameRange{frames.data(), frames.size()}, pairs, settings, progress);
}

TClipMeasurement MeasureFrames(TFrameRange frames, const std::vector<TMatrixPair>& pairs,
                               const TClipSettings& settings, const TProgressFunction& progress) {
    TClipMeasurement result;
    if (result.Error = CheckInput(frames, settings); !result.Error.empty())
        return result;
    TShared shared{frames, pairs, settings, {}, {}, {}, {}, {}, {}, 0, {}, {}};
    const std::size_t points = PointCount(settings);
    // Every slot exists before the jobs run, so a cancelled run still returns a full-sized curve
    // for each pair.
    shared.Curves.assign(pairs.size(), TRdCurve{std::vector<TRdPoint>(points)});
    // The finest scales (the highest bitrates) take longest: they go first, so that the cores
    // finish together.
    std::vector<std::size_t> order(points);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Scales are sorted ascending and bitrates descending. Scales {8, 2, 4} run as 2, 4, 8, and
    // the stable sort keeps equal ones in their given order.
    std::stable_sort(order.begin(), order.end(), [&settings](std::size_t a, std::size_t b) {
        return settings.Bitrates.empty() ? settings.Scales[a] < settings.Scales[b]
                                         : settings.Bitrates[a] > settings.Bitrates[b];
    });
    // All pairs of one point are queued before the next point.
    for (const std::size_t point : order)
        for (std::size_t pair = 0; pair < pairs.size(); ++pair)
            shared.Jobs.push_back({pair, point});
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The thread count is the setting when positive, else the core count, and never more than
    // there are jobs.
    const std::size_t threads = std::min<std::size_t>(
        settings.Threads > 0 ? static_cast<std::size_t>(settings.Threads) : cores,
        std::max<std::size_t>(1, shared.Jobs.size()));
    // Each frame counts twice for a scale (encode, measure) and three times for a bitrate (first
    // pass, encode, measure). 3 pairs at 4 scales over 50 frames make 1200 steps.
    const std::size_t passes = settings.Bitrates.empty() ? 2 : 3; // encodes and the measuring
    const double total = static_cast<double>(shared.Jobs.size() * frames.Count * passes);
    std::vector<std::thread> workers;
    if (std::string error = StartWorkers(shared, threads, workers); !error.empty()) {
        result.Error = error;
        return result;
    }
    {
        std::unique_lock<std::mutex> lock(shared.Lock);
        // Progress first, so that even the shortest work can be cancelled.
        while (shared.Running > 0) {
            if (progress && !shared.Cancel) {
                // The progress function runs without the lock, so a slow callback does not hold up
                // workers that are recording results. Once a cancel is set it is no longer called.
                lock.unlock();
                if (!progress(static_cast<double>(shared.FramesDone) / total))
                    result.Cancelled = true;
                lock.lock();
                if (result.Cancelled)
                    shared.Cancel = true;
            }
            // The wait wakes when a worker leaves, or after the interval.
            shared.Finished.wait_for(lock, ProgressInterval);
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    result.Error = shared.Error;
    result.Curves = std::move(shared.Curves);
    // A cancelled run is not Ok even with no error, and its Curves hold only the points that
    // finished.
    result.Ok = result.Error.empty() && !result.Cancelled;
    return result;
}

namespace {
// Two notes as one: clauses separated by a semicolon, the first one capitalised.
std::string JoinNotes(const std::string& first, std::string second) {
    if (second.empty())
        return first;
    // Joining "Start moved" with "The clip is short" gives "Start moved; the clip is short".
    second[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(second[0])));
    return first + "; " + second;
}
} // namespace

namespace {

// The frames the clip will hold: `count`, or fewer where the file's length says it ends sooner.
std::uint64_t ExpectedFrames(const TVideoInfo& info, double startSeconds, int count) {
    const auto asked = static_cast<std::uint64_t>(count);
    if (info.DurationSeconds <= 0 || info.FramesPerSecond <= 0)
        return asked;
    // For a 10 s file at 25 fps starting at 8 s, 50 frames are left; with the +1 the limit is 51,
    // so asking for 100 gives 51.
    const double left = std::max(0.0, info.DurationSeconds - startSeconds) * info.FramesPerSecond;
    return std::min(asked, static_cast<std::uint64_t>(std::ceil(left)) + 1);
}

// Where the frames start: as asked, or so that they lie about the middle of the file.
double StartOf(const TVideoInfo& info, std::optional<double> startSeconds, int count) {
    if (startSeconds)
        return *startSeconds;
    const double span = info.FramesPerSecond > 0 ? count / info.FramesPerSecond : 0;
    // The frames are centred: 250 frames at 25 fps in a 60 s file span 10 s and start at 25 s.
    return std::max(0.0, (info.DurationSeconds - span) / 2);
}

TClipPlan PlanOf(const TVideoInfo& info, std::optional<double> startSeconds, int count) {
    TClipPlan plan;
    // Each side is capped at MaxPictureSide and rounded down to a multiple of 16; below the cap,
    // 1920 x 1080 gives 1920 x 1072.
    plan.Width = std::min(info.Width, MaxPictureSide) / 16 * 16;
    plan.Height = std::min(info.Height, MaxPictureSide) / 16 * 16;
    plan.Frames = ExpectedFrames(info, StartOf(info, startSeconds, count), count);
    // The need is estimated for one worker per core, the most MeasureFrames starts without a
    // thread setting.
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    plan.NeedBytes = ClipMemoryNeed(plan.Width, plan.Height, plan.Frames, workers);
    plan.Room = MemoryRoom();
    // With no known room, or with a side rounded down to zero, nothing is refused.
    if (plan.Room && plan.Width > 0 && plan.Height > 0)
        plan.Error =
            ClipMemoryRefusal(plan.Width, plan.Height, plan.Frames, plan.NeedBytes, *plan.Room)
                .value_or(std::string());
    plan.Ok = plan.Error.empty();
    return plan;
}

// The file is opened once: its length, the plan and every frame come from the same open file.
TClip ReadClipFrames(const std::string& path, std::optional<double> startSeconds, int count) {
    TClip clip;
    const std::unique_ptr<TVideoFile> file = OpenVideoFile(path);
    const TVideoInfo& info = file->Info();
    if (!info.Ok) {
        clip.Error = info.Error;
        return clip;
    }
    // The plan's refusal is checked before any frame is read.
    if (clip.Error = PlanOf(info, startSeconds, count).Error; !clip.Error.empty())
        return clip;
    const bool middle = !startSeconds;
    startSeconds = StartOf(info, startSeconds, count);
    clip.FramesPerSecond = info.FramesPerSecond;
    TVideoPictures pictures = file->PicturesAt(*startSeconds, count);
    // A container that misstates its length or rate (or whose sound outlasts its pictures) puts
    // the middle too late: then the frames come from the start, and the note says so.
    if (middle && pictures.Ok && static_cast<int>(pictures.Pictures.size()) < count &&
        *startSeconds > 0) {
        startSeconds = 0.0;
        pictures = TVideoPictures{}; // the first frames go before the others come
        pictures = file->PicturesAt(0.0, count);
        // The fallback note leads, and any note from the second read follows it as a second
        // clause.
        pictures.Note = JoinNotes(MiddlePastTheEndNote, pictures.Note);
    }
    clip.StartSeconds = *startSeconds;
    clip.Error = std::move(pictures.Error);
    clip.Note = std::move(pictures.Note);
    clip.Frames = std::move(pictures.Pictures);
    clip.Ok = pictures.Ok;
    return clip;
}

} // namespace

TClipPlan PlanClip(const std::string& path, std::optional<double> startSeconds, int count) {
    const TVideoInfo info = ProbeVideo(path);
    if (!info.Ok) {
        TClipPlan plan;
        plan.Error = info.Error;
        return plan;
    }
    // A count below one is planned as a single frame.
    return PlanOf(info, startSeconds, std::max(1, count));
}

TClip ReadClip(const std::string& path, std::optional<double> startSeconds, int count) {
    if (count < 1) {
        TClip clip;
        clip.Error = "At least one frame is needed";
        return clip;
    }
    // Only a failed allocation is caught here; it becomes the clip's error.
    try {
        return ReadClipFrames(path, startSeconds, count);
    } catch (const std::bad_alloc&) {
        TClip clip;
        clip.Error = OutOfMemoryText("reading the clip's frames");
        return clip;
    }
}

} // namespace pellavo::media
