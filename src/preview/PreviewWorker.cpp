#include "preview/PreviewWorker.h"

#include "media/VideoPicture.h"
#include "paint/PictureImages.h"

namespace pellavo {

namespace {
// How much a difference from the original is amplified in the difference view.
constexpr int DifferenceGain = 4;

QImage ColourImageOf(const media::TPicture& picture) {
    return ColourImage(media::RgbImageOf(picture));
}

QImage LumaImageOf(const media::TPicture& picture) {
    return GreyImage(picture.Y.data(), picture.Width, picture.Height);
}
} // namespace

struct TSourceCache {
    std::optional<media::TPictureSource> Source;
    media::TPictureResult Loaded;
    media::TPicture Predicted;
    double VideoSeconds = 0;
    QImage Original[2];
};

namespace {

void LoadSource(const media::TPictureSource& source, TSourceCache& cache) {
    if (cache.Source == source)
        return;
    cache.Source = source;
    cache.Loaded = media::LoadSourcePicture(source, ReadRgbImage);
    cache.Predicted =
        cache.Loaded.Ok ? media::PredictedSource(cache.Loaded.Picture) : media::TPicture();
    cache.VideoSeconds = 0;
    // The length even when the frame fails, so the time shown keeps its scale.
    if (source.Kind == media::TPictureSourceKind::VideoFile)
        cache.VideoSeconds = media::ProbeVideo(source.Path).DurationSeconds;
    cache.Original[0] = cache.Loaded.Ok ? ColourImageOf(cache.Loaded.Picture) : QImage();
    cache.Original[1] = cache.Loaded.Ok ? ColourImageOf(cache.Predicted) : QImage();
}

TPairImages ImagesOf(const media::TPreviewEncoding& encoding, const TSourceCache& cache) {
    TPairImages images;
    if (!encoding.Ok)
        return images;
    const media::TPicture* decoded[] = {&encoding.DecodedIntra, &encoding.DecodedPredicted};
    const media::TPicture* originals[] = {&cache.Loaded.Picture, &cache.Predicted};
    for (int frame = 0; frame < 2; ++frame) {
        images.Decoded[frame] = ColourImageOf(*decoded[frame]);
        images.Difference[frame] = LumaImageOf(
            media::AmplifiedDifference(*originals[frame], *decoded[frame], DifferenceGain));
    }
    return images;
}

} // namespace

TPreviewOutcome RunPreview(const TPreviewRequest& request, TSourceCache& cache) {
    TPreviewOutcome outcome;
    outcome.Request = request;
    LoadSource(request.Source, cache);
    outcome.VideoSeconds = cache.VideoSeconds;
    outcome.FrameSeconds = cache.Loaded.FrameSeconds;
    if (!cache.Loaded.Ok) {
        outcome.Error = QString::fromStdString(cache.Loaded.Error);
        return outcome;
    }
    outcome.Note = QString::fromStdString(cache.Loaded.Note);
    outcome.Original[0] = cache.Original[0];
    outcome.Original[1] = cache.Original[1];
    outcome.Figures =
        media::ComparePairs(cache.Loaded.Picture, cache.Predicted, request.Document,
                            request.Comparison, request.QuantiserScale, request.EqualBits);
    outcome.Ok = outcome.Figures.Ok;
    outcome.Error = QString::fromStdString(outcome.Figures.Error);
    outcome.DocumentImages = ImagesOf(outcome.Figures.Document, cache);
    outcome.ComparisonImages = ImagesOf(outcome.Figures.Comparison, cache);
    if (request.Curve) {
        outcome.DocumentCurve = media::IntraCurve(cache.Loaded.Picture, request.Document);
        outcome.ComparisonCurve = media::IntraCurve(cache.Loaded.Picture, request.Comparison);
    }
    return outcome;
}

TPreviewWorker::TPreviewWorker(QObject* parent)
    : QObject(parent), Cache(std::make_unique<TSourceCache>()) {
    Pool.setMaxThreadCount(1);
}

TPreviewWorker::~TPreviewWorker() {
    Pool.waitForDone();
}

void TPreviewWorker::Request(const TPreviewRequest& request) {
    if (Running)
        Waiting = request;
    else
        Start(request);
}

void TPreviewWorker::Start(const TPreviewRequest& request) {
    Running = true;
    Pool.start([this, request] {
        auto outcome = std::make_shared<const TPreviewOutcome>(RunPreview(request, *Cache));
        // Back on the GUI thread; dropped if this worker is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                Running = false;
                if (Waiting) {
                    const TPreviewRequest next = *Waiting;
                    Waiting.reset();
                    Start(next);
                }
                emit Finished(outcome);
            },
            Qt::QueuedConnection);
    });
}

} // namespace pellavo
