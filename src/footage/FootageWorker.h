#pragma once
// Runs the footage window's measurements and designs off the GUI thread, one at a time: the
// window only asks and shows. The frames a job read are kept and given to the next job on the
// same frames of the unchanged file instead of being read again. A job reports how far it has
// come and can be cancelled.

#include "core/io/FileAccess.h"
#include "core/model/Matrix.h"
#include "core/rd/PairDesign.h"
#include "media/ClipRateDistortion.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellavo {

// The frames of a video a job works on: `Frames` from `Start`, or about the middle without one.
struct TClipRequest {
    std::string Path; // the file's name as the system names it
    std::optional<double> Start;
    int Frames = 0;
};

// The frames read from a video, with what was asked for and which file they came from, so that
// the next job on the same frames of the unchanged file takes them instead of reading again.
struct TFootageClip {
    TClipRequest Asked;
    TFileIdentity Identity; // of the file just before it was read
    std::shared_ptr<const media::TClip> Clip;

    [[nodiscard]] bool Holds(const TClipRequest& request) const;
};

// What a measurement of the candidates on a clip gives.
struct TFootageRanking {
    bool Ok = false;
    bool Cancelled = false;
    QString Error;
    QString Note;                 // how the clip was read
    std::vector<TRdCurve> Curves; // one per candidate
    TClipSettings Encode;         // the encode the curves were measured in
    double FramesPerSecond = 0;   // the clip's, 0 when its container does not say
    int FrameCount = 0;           // the frames measured
};

// What a design gives, with the encode it designed in.
struct TFootageDesign {
    TDesignResult Result;
    TClipSettings Encode;
};

class TFootageWorker : public QObject {
    Q_OBJECT
public:
    explicit TFootageWorker(QObject* parent = nullptr);
    // Cancels a running job and waits for it to end.
    ~TFootageWorker() override;
    TFootageWorker(const TFootageWorker&) = delete;
    TFootageWorker& operator=(const TFootageWorker&) = delete;

    // Measures every pair on the clip's frames; Measured answers. Only while not Busy.
    void Measure(const TClipRequest& clip, const std::vector<TMatrixPair>& pairs,
                 const TClipSettings& settings);
    // Designs a pair for the clip's frames against the candidates (their standard's defaults
    // first); Designed answers. Only while not Busy.
    void Design(const TClipRequest& clip, const std::vector<TCandidatePair>& candidates,
                const TDesignSettings& settings);
    // From a job's start until its answer is given.
    [[nodiscard]] bool Busy() const { return Running; }
    // The running job is asked to stop; it answers as cancelled.
    void Cancel();
    [[nodiscard]] bool Cancelling() const;
    // Lets go of the frames kept, and keeps none that the running job reads.
    void ForgetClip();

signals:
    // How far the running job has come, 0..1; `secondsLeft` negative where the work does not
    // say, `phase` empty where it names none. Not given once the job is cancelled.
    void Progress(double fraction, double secondsLeft, const QString& phase);
    void Measured(const pellavo::TFootageRanking& outcome);
    void Designed(const pellavo::TFootageDesign& outcome);

private:
    // A job's own stop flag and the count of ForgetClip calls when it started.
    struct TJob {
        std::shared_ptr<std::atomic<bool>> Cancel;
        quint64 Forgets = 0;
    };
    [[nodiscard]] TJob StartJob();
    // Back on the GUI thread: keeps what the job read unless told to forget it since.
    void EndJob(const TJob& job, const TFootageClip& read);
    // The work's progress, shown on the GUI thread; false once the job is cancelled.
    [[nodiscard]] bool Report(const TJob& job, double fraction, double secondsLeft,
                              const QString& phase);

    QThreadPool Pool;
    TFootageClip Kept;
    std::shared_ptr<std::atomic<bool>> CancelFlag; // the running or last job's
    quint64 Forgets = 0;
    bool Running = false;
};

} // namespace pellavo
