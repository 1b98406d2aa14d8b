/*
 * Runs each measurement or design as one task on a single-thread pool, so the GUI thread only
 * starts jobs and receives answers. A task first reuses the frames the worker kept if they match
 * the request and the unchanged file; otherwise it reads them again. Its progress and final answer
 * are queued back to the GUI thread. There, EndJob clears Running and may keep the frames before
 * Measured or Designed is emitted. Each job gets its own cancel flag and a snapshot of the forget
 * count, so late reports or reads from an older job are ignored.
 */
#include "footage/FootageWorker.h"

#include "core/rd/CandidatePairs.h"
#include "media/MediaLayer.h"

namespace pellavo {

namespace {

// The frames the request names: those kept when they are the same frames of the file as it is
// now, else read from the file. On the worker thread.
TFootageClip ReadFootageClip(const TFootageClip& kept, const TClipRequest& request) {
    // Reuse needs both the same frames and the same file identity; a file rewritten since the
    // frames were kept fails the second test and is read again.
    if (kept.Holds(request) && IdentityOf(request.Path) == kept.Identity)
        return kept;
    // The identity is taken before ReadClip runs, so it describes the file as it was when the read
    // began.
    TFootageClip read{request, IdentityOf(request.Path), nullptr};
    read.Clip = std::make_shared<const media::TClip>(
        media::MediaLayer().ReadClip(request.Path, request.Start, request.Frames));
    return read;
}

// The work of a measurement, on the worker thread.
TFootageRanking MeasureFootage(const media::TClip& clip, const std::vector<TMatrixPair>& pairs,
                               const TClipSettings& settings, const TProgressFunction& progress) {
    TFootageRanking outcome;
    outcome.Encode = settings;
    // Encode is already set, so even a failed read answers with the encode that was asked for.
    if (!clip.Ok) {
        outcome.Error = QString::fromStdString(clip.Error);
        return outcome;
    }
    outcome.Note = QString::fromStdString(clip.Note);
    outcome.FramesPerSecond = clip.FramesPerSecond;
    // This counts the frames actually read, which can differ from the requested count.
    outcome.FrameCount = static_cast<int>(clip.Frames.size());
    TClipMeasurement measured =
        media::MediaLayer().MeasureFrames(AllFrames(clip.Frames), pairs, settings, progress);
    outcome.Ok = measured.Ok;
    outcome.Cancelled = measured.Cancelled;
    outcome.Error = QString::fromStdString(measured.Error);
    outcome.Curves = std::move(measured.Curves);
    return outcome;
}

// The work of a design, on the worker thread.
TDesignResult DesignFootage(const media::TClip& clip, const std::vector<TCandidatePair>& candidates,
                            const TDesignSettings& settings,
                            const TDesignProgressFunction& progress) {
    if (!clip.Ok) {
        TDesignResult result;
        result.Error = clip.Error;
        return result;
    }
    // The defaults candidate is passed separately from `candidates`.
    return DesignPair(media::MeasureFramesOf(media::MediaLayer()), clip.Frames, candidates,
                      DefaultsCandidate, std::nullopt, settings, progress);
}

} // namespace

// An empty Kept, whether from before any job or after ForgetClip, never holds. A missing Start
// matches only another missing Start.
bool TFootageClip::Holds(const TClipRequest& request) const {
    return Clip && Clip->Ok && Identity.Exists && Asked.Path == request.Path &&
           Asked.Start == request.Start && Asked.Frames == request.Frames;
}

TFootageWorker::TFootageWorker(QObject* parent)
    : QObject(parent), CancelFlag(std::make_shared<std::atomic<bool>>(false)) {
    // With one thread, jobs cannot overlap even if one is started before the last answered.
    Pool.setMaxThreadCount(1);
}

TFootageWorker::~TFootageWorker() {
    // Cancelling first lets a running job stop at its next Report instead of running to its end
    // before waitForDone returns.
    Cancel();
    Pool.waitForDone();
}

void TFootageWorker::Cancel() {
    CancelFlag->store(true);
}

bool TFootageWorker::Cancelling() const {
    return CancelFlag->load();
}

void TFootageWorker::ForgetClip() {
    // A running job still carries the old count, so its EndJob will not keep what it read.
    ++Forgets;
    Kept = {};
}

TFootageWorker::TJob TFootageWorker::StartJob() {
    Running = true;
    // A fresh flag means an earlier Cancel does not stop this job. Report's `cancel == CancelFlag`
    // test also drops progress queued by an older job.
    CancelFlag = std::make_shared<std::atomic<bool>>(false);
    return {CancelFlag, Forgets};
}

void TFootageWorker::EndJob(const TJob& job, const TFootageClip& read) {
    Running = false;
    // A failed read, or one begun before a ForgetClip, leaves Kept as it was.
    if (read.Clip && read.Clip->Ok && job.Forgets == Forgets)
        Kept = read;
}

bool TFootageWorker::Report(const TJob& job, double fraction, double secondsLeft,
                            const QString& phase) {
    QMetaObject::invokeMethod(
        this,
        [this, cancel = job.Cancel, fraction, secondsLeft, phase] {
            // Checked on the GUI thread when the call arrives, since the job may have ended or
            // been cancelled after queuing it.
            if (Running && cancel == CancelFlag && !cancel->load())
                emit Progress(fraction, secondsLeft, phase);
        },
        Qt::QueuedConnection);
    // The work stops once this returns false.
    return !job.Cancel->load();
}

void TFootageWorker::Measure(const TClipRequest& clip, const std::vector<TMatrixPair>& pairs,
                             const TClipSettings& settings) {
    const TJob job = StartJob();
    // Kept is copied here on the GUI thread, so the task never reads the member that EndJob
    // writes.
    Pool.start([this, job, clip, pairs, settings, kept = Kept] {
        const TFootageClip read = ReadFootageClip(kept, clip);
        const TProgressFunction progress = [this, job](double fraction) {
            return Report(job, fraction, -1, QString());
        };
        const TFootageRanking outcome = MeasureFootage(*read.Clip, pairs, settings, progress);
        QMetaObject::invokeMethod(
            this,
            [this, job, read, outcome] {
                // EndJob runs before the signal, so handlers of Measured see Busy false and can
                // start the next job.
                EndJob(job, read);
                emit Measured(outcome);
            },
            Qt::QueuedConnection);
    });
}

void TFootageWorker::Design(const TClipRequest& clip, const std::vector<TCandidatePair>& candidates,
                            const TDesignSettings& settings) {
    const TJob job = StartJob();
    Pool.start([this, job, clip, candidates, settings, kept = Kept] {
        const TFootageClip read = ReadFootageClip(kept, clip);
        const TDesignProgressFunction progress = [this, job](const TDesignProgress& now) {
            return Report(job, now.Fraction, now.SecondsLeft, QString::fromStdString(now.Phase));
        };
        const TFootageDesign outcome{DesignFootage(*read.Clip, candidates, settings, progress),
                                     settings.Clip};
        QMetaObject::invokeMethod(
            this,
            [this, job, read, outcome] {
                EndJob(job, read);
                emit Designed(outcome);
            },
            Qt::QueuedConnection);
    });
}

} // namespace pellavo
