#pragma once
// What only FFmpeg can do for the windows: read video files and their streams' matrices, and
// encode, decode and measure pictures and clips. One abstract interface whose name carries its
// version: the editor loads the module that implements it (FfmpegMedia.cpp, built with FFmpeg
// into libpellavo-media.so) on first use, and a module of another version is refused. No
// FFmpeg here, and nothing of Qt.

#include "core/model/Matrix.h"
#include "core/model/RgbImage.h"
#include "core/picture/Picture.h"
#include "core/picture/PreviewComparison.h"
#include "core/rd/ClipSettings.h"
#include "core/rd/EncoderOptions.h"
#include "media/ClipRateDistortion.h"
#include "media/PictureSource.h"
#include "media/StreamMatrices.h"
#include "media/VideoPicture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellavo::media {

// Each member does what the media layer's function of the same name does (its header says what).
// Once released, a version stays as it is: a member added or changed makes TMediaLayerV2, with
// its own entry, so that an editor never calls a module of another version through this one.
class TMediaLayerV1 {
public:
    virtual ~TMediaLayerV1() = default;

    [[nodiscard]] virtual TStreamScanResult ExtractStreamMatrices(const std::string& path, bool all,
                                                                  int searchLimitMiB) const = 0;
    [[nodiscard]] virtual TVideoInfo ProbeVideo(const std::string& path) const = 0;
    // Never null: where the file cannot be read, Info() says why.
    [[nodiscard]] virtual std::unique_ptr<TVideoFile>
    OpenVideoFile(const std::string& path) const = 0;
    [[nodiscard]] virtual TPictureResult LoadSourcePicture(const TPictureSource& source,
                                                           const TImageReader& readImage) const = 0;
    [[nodiscard]] virtual TRgbImage RgbImageOf(const TPicture& picture) const = 0;

    [[nodiscard]] virtual TPreviewEncoding
    EncodePreview(const TPicture& picture, const TPicture& predictedSource, const TMatrixPair& pair,
                  int quantiserScale, const TEncoderSetup& setup) const = 0;
    [[nodiscard]] virtual TPreviewEncoding
    EncodeAtEqualBits(const TPicture& picture, const TPicture& predictedSource,
                      const TMatrixPair& pair, std::int64_t targetBits, TEqualBitsReach* reach,
                      const TEncoderSetup& setup) const = 0;
    [[nodiscard]] virtual TRdCurve IntraCurve(const TPicture& picture, const TMatrixPair& pair,
                                              const std::vector<int>& scales,
                                              const TEncoderSetup& setup) const = 0;

    [[nodiscard]] virtual TClip ReadClip(const std::string& path,
                                         std::optional<double> startSeconds, int count) const = 0;
    [[nodiscard]] virtual TClipMeasurement
    MeasureFrames(TFrameRange frames, const std::vector<TMatrixPair>& pairs,
                  const TClipSettings& settings, const TProgressFunction& progress) const = 0;
    [[nodiscard]] virtual TEncodeCheck CheckEncode(const TClipSettings& settings) const = 0;
};

// The module's one entry, extern "C" const TMediaLayerV1* pellavo_media_layer_v1(): a module
// built for another version of the interface has another entry, and is refused.
inline constexpr const char* MediaLayerEntry = "pellavo_media_layer_v1";
using TMediaLayerEntry = const TMediaLayerV1* (*)();

// The program's media layer: in the editor the module, loaded on the first call (from any
// thread, once), or in its place a stand-in whose every answer says why it could not be loaded;
// in the programs that link the media layer (pellavo-cli, the tests of the media layer), the
// media layer itself.
[[nodiscard]] const TMediaLayerV1& MediaLayer();

// The layer's measurement, as the pair design takes it.
[[nodiscard]] inline TMeasureFrames MeasureFramesOf(const TMediaLayerV1& layer) {
    return [&layer](TFrameRange frames, const std::vector<TMatrixPair>& pairs,
                    const TClipSettings& settings, const TProgressFunction& progress) {
        return layer.MeasureFrames(frames, pairs, settings, progress);
    };
}

} // namespace pellavo::media
