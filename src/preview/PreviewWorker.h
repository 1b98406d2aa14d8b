#pragma once
// Runs the preview's encodes off the GUI thread, one at a time. A request made while one runs
// waits, and a newer request replaces the waiting one, so the newest always follows. The
// comparison pair's encodings do not depend on the document and are kept between requests, and
// a video source is held open, so a change re-encodes and re-reads only what it touches.

#include "core/model/Matrix.h"
#include "core/picture/PreviewComparison.h"
#include "core/rd/ClipSettings.h"
#include "core/rd/EncoderOptions.h"
#include "media/PictureSource.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <memory>
#include <optional>

namespace pellavo {

struct TPreviewRequest {
    quint64 Generation = 0;
    media::TPictureSource Source;
    TMatrixPair Document{};
    TMatrixPair Comparison{};
    int QuantiserScale = 4;
    bool EqualBits = false;
    bool Curve = false;   // also the intra frame's rate-distortion curve of both pairs
    TEncoderSetup Encode; // the codec and the user's encoder options
};

// The frames the window can show for one pair, made in the worker so the GUI only paints.
struct TPairImages {
    QImage Decoded[2]; // intra, predicted
    QImage Difference[2];
};

struct TPreviewOutcome {
    TPreviewRequest Request;
    bool Ok = false;
    QString Error;
    QString Note;             // what was done to the source picture
    double VideoSeconds = 0;  // the length of a video source
    double FrameSeconds = -1; // the time of the video frame taken; negative for other sources
    QImage Original[2];       // the intra frame's and the predicted frame's source
    TPairComparison Figures;
    TPairImages DocumentImages;
    TPairImages ComparisonImages;
    // With the request's Curve: the document's and the comparison's intra frame curves.
    TRdCurve DocumentCurve;
    TRdCurve ComparisonCurve;
};

// The whole work of one request; `cache` keeps the last source's picture and the comparison's
// encodings between requests.
struct TSourceCache;
[[nodiscard]] TPreviewOutcome RunPreview(const TPreviewRequest& request, TSourceCache& cache);

// Loads a source chosen anew, keeping the one in `cache` where the new one cannot serve;
// empty, or why it cannot.
[[nodiscard]] QString OpenSource(const media::TPictureSource& source, TSourceCache& cache);

class TPreviewWorker : public QObject {
    Q_OBJECT
public:
    explicit TPreviewWorker(QObject* parent = nullptr);
    // Waits for a running encode, which gives up nothing but its result.
    ~TPreviewWorker() override;

    // Starts the request now if nothing runs, else lets it wait in place of any waiting one.
    void Request(const TPreviewRequest& request);
    [[nodiscard]] bool Busy() const { return Running; }
    // Reads a source chosen anew, after the encode running now; SourceOpened answers.
    void Open(const media::TPictureSource& source);

    // How often the comparison pair was encoded at one scale, and equal bits searched for.
    [[nodiscard]] int ComparisonEncodes() const;
    [[nodiscard]] int EqualBitsSearches() const;

signals:
    void Finished(std::shared_ptr<const TPreviewOutcome> outcome);
    // `error` is empty when the source can serve; it is then the one loaded.
    void SourceOpened(const media::TPictureSource& source, const QString& error);

private:
    void Start(const TPreviewRequest& request);

    QThreadPool Pool;
    std::unique_ptr<TSourceCache> Cache;
    std::optional<TPreviewRequest> Waiting;
    bool Running = false;
};

} // namespace pellavo
