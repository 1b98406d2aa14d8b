/*
 * Gives the media layer's interface as one object whose virtual members pass their arguments
 * unchanged to the media layer's free functions, so that code holding only a TMediaLayerV1
 * reference reaches the FFmpeg-based code. The object holds no state of its own. It is built on
 * the first call to FfmpegMediaLayer and lives until the program ends.
 */
#include "media/FfmpegMedia.h"

#include "media/PictureCurve.h"
#include "media/PreviewEncoder.h"

namespace pellavo::media {

namespace {

// Each member forwards to the media layer's function of the same name, which the qualified
// calls reach past the members that hide them.
class TFfmpegMedia final : public TMediaLayerV1 {
public:
    TStreamScanResult ExtractStreamMatrices(const std::string& path, bool all,
                                            int searchLimitMiB) const override {
        return media::ExtractStreamMatrices(path, all, searchLimitMiB);
    }
    TVideoInfo ProbeVideo(const std::string& path) const override {
        return media::ProbeVideo(path);
    }
    std::unique_ptr<TVideoFile> OpenVideoFile(const std::string& path) const override {
        return media::OpenVideoFile(path);
    }
    TPictureResult LoadSourcePicture(const TPictureSource& source,
                                     const TImageReader& readImage) const override {
        return media::LoadSourcePicture(source, readImage);
    }
    TRgbImage RgbImageOf(const TPicture& picture) const override {
        return media::RgbImageOf(picture);
    }
    // The setup is passed on to the free function, so this encode uses the caller's encoder
    // settings rather than whatever the free function would choose without them.
    TPreviewEncoding EncodePreview(const TPicture& picture, const TPicture& predictedSource,
                                   const TMatrixPair& pair, int quantiserScale,
                                   const TEncoderSetup& setup) const override {
        return media::EncodePreview(picture, predictedSource, pair, quantiserScale, setup);
    }
    // The reach pointer is handed on as it is, for the free function to fill or ignore.
    TPreviewEncoding EncodeAtEqualBits(const TPicture& picture, const TPicture& predictedSource,
                                       const TMatrixPair& pair, std::int64_t targetBits,
                                       TEqualBitsReach* reach,
                                       const TEncoderSetup& setup) const override {
        return media::EncodeAtEqualBits(picture, predictedSource, pair, targetBits, reach, setup);
    }
    TRdCurve IntraCurve(const TPicture& picture, const TMatrixPair& pair,
                        const std::vector<int>& scales, const TEncoderSetup& setup) const override {
        return media::IntraCurve(picture, pair, scales, setup);
    }
    // The override has no default for count, so a caller through the interface always gives one;
    // the free function's default of DefaultClipFrames applies only to direct calls.
    TClip ReadClip(const std::string& path, std::optional<double> startSeconds,
                   int count) const override {
        return media::ReadClip(path, startSeconds, count);
    }
    // The interface measures a frame range; the vector form, MeasureClip, is not reached through
    // it.
    TClipMeasurement MeasureFrames(TFrameRange frames, const std::vector<TMatrixPair>& pairs,
                                   const TClipSettings& settings,
                                   const TProgressFunction& progress) const override {
        return media::MeasureFrames(frames, pairs, settings, progress);
    }
    TEncodeCheck CheckEncode(const TClipSettings& settings) const override {
        return media::CheckEncode(settings);
    }
};

} // namespace

const TMediaLayerV1& FfmpegMediaLayer() {
    // A function-local static is built once, even when the first calls come from several threads
    // at once, and the returned reference stays valid until static destruction.
    static const TFfmpegMedia layer;
    return layer;
}

} // namespace pellavo::media
