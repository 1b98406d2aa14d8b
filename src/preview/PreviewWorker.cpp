#include "preview/PreviewWorker.h"

#include "media/MediaLayer.h"
#include "paint/PictureImages.h"

#include <atomic>
#include <tuple>

namespace pellavo {

namespace {
// How much a difference from the original is amplified in the difference view.
constexpr int DifferenceGain = 4;

QImage ColourImageOf(const TPicture& picture) {
    return ColourImage(media::MediaLayer().RgbImageOf(picture));
}

QImage LumaImageOf(const TPicture& picture) {
    return GreyImage(picture.Y.data(), picture.Width, picture.Height);
}

// The picture of one source as loaded, with what the window shows of it. Identity is new for
// every picture loaded, so encodings kept for one are never taken for another.
struct TLoadedPicture {
    media::TPictureSource Source;
    quint64 Identity = 0;
    TPictureResult Result;
    TPicture Predicted;
    double VideoSeconds = 0; // the length of a video source
    QImage Original[2];
};

struct TOpenedVideo {
    std::string Path;
    std::unique_ptr<media::TVideoFile> File;
};

// The value last made and what it was made from: made again only when that changes.
template <typename TKey, typename TValue> class TLastMade {
public:
    template <typename TMake> const TValue& For(const TKey& key, TMake make) {
        if (Key != key) {
            Value = make();
            Key = key;
        }
        return Value;
    }

private:
    std::optional<TKey> Key;
    TValue Value{};
};

struct TComparisonEncoding {
    TPreviewEncoding Encoding;
    TPairImages Images;
};

struct TEqualBitsEncoding {
    TPreviewEncoding Encoding;
    TEqualBitsReach Reach = TEqualBitsReach::Within;
};

// What each of the comparison's results depends on: the picture, the pair and, at one scale,
// the scale; at equal bits, the document's total bits instead.
using TComparisonKey = std::tuple<quint64, TMatrixPair, int, TEncoderSetup>;
using TEqualBitsKey = std::tuple<quint64, TMatrixPair, std::int64_t, TEncoderSetup>;
using TCurveKey = std::tuple<quint64, TMatrixPair, TEncoderSetup>;

} // namespace

struct TSourceCache {
    std::optional<TLoadedPicture> Picture;
    quint64 LastIdentity = 0;
    TOpenedVideo Video; // the video source, held open between its times
    TLastMade<TComparisonKey, TComparisonEncoding> Comparison;
    TLastMade<TEqualBitsKey, TEqualBitsEncoding> EqualBits;
    TLastMade<TCurveKey, TRdCurve> ComparisonCurve;
    std::atomic<int> ComparisonEncodes{0};
    std::atomic<int> EqualBitsSearches{0};
};

namespace {

// The source's picture; a video's is read through `video`, which is opened here unless it
// holds that file already.
TPictureResult ReadSourcePicture(const media::TPictureSource& source, TOpenedVideo& video) {
    if (source.Kind != media::TPictureSourceKind::VideoFile)
        return media::MediaLayer().LoadSourcePicture(source, ReadRgbImage);
    if (!video.File || video.Path != source.Path)
        video = {source.Path, media::MediaLayer().OpenVideoFile(source.Path)};
    return video.File->PictureAt(source.Seconds);
}

TLoadedPicture LoadPicture(const media::TPictureSource& source, TOpenedVideo& video,
                           quint64 identity) {
    TLoadedPicture loaded;
    loaded.Source = source;
    loaded.Identity = identity;
    loaded.Result = ReadSourcePicture(source, video);
    // The length even when the frame fails, so the time shown keeps its scale.
    if (source.Kind == media::TPictureSourceKind::VideoFile)
        loaded.VideoSeconds = video.File->Info().DurationSeconds;
    if (loaded.Result.Ok) {
        loaded.Predicted = PredictedSource(loaded.Result.Picture);
        loaded.Original[0] = ColourImageOf(loaded.Result.Picture);
        loaded.Original[1] = ColourImageOf(loaded.Predicted);
    }
    return loaded;
}

const TLoadedPicture& LoadSource(const media::TPictureSource& source, TSourceCache& cache) {
    if (!cache.Picture || !(cache.Picture->Source == source))
        cache.Picture = LoadPicture(source, cache.Video, ++cache.LastIdentity);
    return *cache.Picture;
}

TPairImages ImagesOf(const TPreviewEncoding& encoding, const TLoadedPicture& picture) {
    TPairImages images;
    if (!encoding.Ok)
        return images;
    const TPicture* decoded[] = {&encoding.DecodedIntra, &encoding.DecodedPredicted};
    const TPicture* originals[] = {&picture.Result.Picture, &picture.Predicted};
    for (int frame = 0; frame < 2; ++frame) {
        images.Decoded[frame] = ColourImageOf(*decoded[frame]);
        images.Difference[frame] =
            LumaImageOf(AmplifiedDifference(*originals[frame], *decoded[frame], DifferenceGain));
    }
    return images;
}

// The comparison's encoding at the request's scale, made only when its key changed.
const TComparisonEncoding& ComparisonAtScale(const TPreviewRequest& request,
                                             const TLoadedPicture& picture, TSourceCache& cache) {
    return cache.Comparison.For(
        {picture.Identity, request.Comparison, request.QuantiserScale, request.Encode}, [&] {
            ++cache.ComparisonEncodes;
            TComparisonEncoding made;
            made.Encoding = media::MediaLayer().EncodePreview(
                picture.Result.Picture, picture.Predicted, request.Comparison,
                request.QuantiserScale, request.Encode);
            made.Images = ImagesOf(made.Encoding, picture);
            return made;
        });
}

const TEqualBitsEncoding& ComparisonAtEqualBits(const TPreviewRequest& request,
                                                const TLoadedPicture& picture,
                                                std::int64_t documentBits, TSourceCache& cache) {
    return cache.EqualBits.For(
        {picture.Identity, request.Comparison, documentBits, request.Encode}, [&] {
            ++cache.EqualBitsSearches;
            TEqualBitsEncoding made;
            made.Encoding = media::MediaLayer().EncodeAtEqualBits(
                picture.Result.Picture, picture.Predicted, request.Comparison, documentBits,
                &made.Reach, request.Encode);
            return made;
        });
}

// The figures ComparePairs gives, with the comparison's encodings taken from the cache
// where nothing they depend on changed.
void ComparePairsCached(const TPreviewRequest& request, const TLoadedPicture& picture,
                        TSourceCache& cache, TPreviewOutcome& outcome) {
    TPreviewEncoding document =
        media::MediaLayer().EncodePreview(picture.Result.Picture, picture.Predicted,
                                          request.Document, request.QuantiserScale, request.Encode);
    outcome.DocumentImages = ImagesOf(document, picture);
    const TComparisonEncoder comparison{[&] {
                                            const TComparisonEncoding& atScale =
                                                ComparisonAtScale(request, picture, cache);
                                            outcome.ComparisonImages = atScale.Images;
                                            return atScale.Encoding;
                                        },
                                        [&](std::int64_t documentBits, TEqualBitsReach* reach) {
                                            const TEqualBitsEncoding& equal = ComparisonAtEqualBits(
                                                request, picture, documentBits, cache);
                                            *reach = equal.Reach;
                                            return equal.Encoding;
                                        }};
    outcome.Figures = ComparePairs(std::move(document), comparison, request.EqualBits);
}

} // namespace

TPreviewOutcome RunPreview(const TPreviewRequest& request, TSourceCache& cache) {
    TPreviewOutcome outcome;
    outcome.Request = request;
    const TLoadedPicture& picture = LoadSource(request.Source, cache);
    outcome.VideoSeconds = picture.VideoSeconds;
    outcome.FrameSeconds = picture.Result.FrameSeconds;
    if (!picture.Result.Ok) {
        outcome.Error = QString::fromStdString(picture.Result.Error);
        return outcome;
    }
    outcome.Note = QString::fromStdString(picture.Result.Note);
    outcome.Original[0] = picture.Original[0];
    outcome.Original[1] = picture.Original[1];
    ComparePairsCached(request, picture, cache, outcome);
    outcome.Ok = outcome.Figures.Ok;
    outcome.Error = QString::fromStdString(outcome.Figures.Error);
    if (request.Curve) {
        const std::vector<int>& scales = PictureCurveScales();
        outcome.DocumentCurve = media::MediaLayer().IntraCurve(
            picture.Result.Picture, request.Document, scales, request.Encode);
        outcome.ComparisonCurve =
            cache.ComparisonCurve.For({picture.Identity, request.Comparison, request.Encode}, [&] {
                return media::MediaLayer().IntraCurve(picture.Result.Picture, request.Comparison,
                                                      scales, request.Encode);
            });
    }
    return outcome;
}

QString OpenSource(const media::TPictureSource& source, TSourceCache& cache) {
    if (cache.Picture && cache.Picture->Source == source && cache.Picture->Result.Ok)
        return {};
    // A video already open is read on; another is opened beside it, which stays open where
    // the new one cannot serve.
    TOpenedVideo other;
    TOpenedVideo& video = cache.Video.File && cache.Video.Path == source.Path ? cache.Video : other;
    TLoadedPicture loaded = LoadPicture(source, video, cache.LastIdentity + 1);
    if (!loaded.Result.Ok)
        return QString::fromStdString(loaded.Result.Error);
    ++cache.LastIdentity;
    cache.Picture = std::move(loaded);
    if (&video == &other)
        cache.Video = std::move(other);
    return {};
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

void TPreviewWorker::Open(const media::TPictureSource& source) {
    Pool.start([this, source] {
        const QString error = OpenSource(source, *Cache);
        QMetaObject::invokeMethod(
            this, [this, source, error] { emit SourceOpened(source, error); },
            Qt::QueuedConnection);
    });
}

int TPreviewWorker::ComparisonEncodes() const {
    return Cache->ComparisonEncodes;
}

int TPreviewWorker::EqualBitsSearches() const {
    return Cache->EqualBitsSearches;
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
