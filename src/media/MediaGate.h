#pragma once
// The editor's way to the media layer: MediaLayer() loads the module with FFmpeg behind it on
// the first call, so that the editor starts without FFmpeg's libraries, and answers with a
// stand-in that says why when the module cannot be loaded. No FFmpeg here, and nothing of Qt.

#include "media/MediaLayer.h"

#include <string>
#include <vector>

namespace pellavo::media {

// A loaded module's layer, or why there is none.
struct TMediaModule {
    const TMediaLayerV1* Layer = nullptr;
    std::string Error; // "The video layer could not be loaded: ..." when Layer is null
};

// The beginning of every error of a module that did not load.
inline constexpr const char* MediaUnavailableText = "The video layer could not be loaded: ";

// Loads the module at `path` (absolute) and takes its layer. A module that is not found, is no
// regular file (a named pipe would block the loader), is damaged or cut short (a part the loader
// would map lies past the file's end, which kills the program when touched) or of another
// machine, does not load, or has no entry of this version of the interface gives an Error.
[[nodiscard]] TMediaModule LoadMediaModule(const std::string& path);

// Where the module of `executable` (an absolute path) may lie, in the order tried: beside it,
// as in a build folder, then in the installed program's private library folder.
[[nodiscard]] std::vector<std::string> MediaModuleCandidates(const std::string& executable);

// The module of the running program: the first of its candidates that exists, loaded on the
// first call (from any thread, once) and kept for the program's life.
[[nodiscard]] const TMediaModule& ProgramMediaModule();

// What answers when the module did not load. A result with an Error field says why (its Ok
// stays false), so the windows show it where they show any failure of that call; a video file
// is never null and its Info() says why. The curve and the colour image come back empty: they
// are asked for only about a picture that a call with an Error gave, which failed first and
// said so.
class TMediaStandIn final : public TMediaLayerV1 {
public:
    explicit TMediaStandIn(std::string error) : Error(std::move(error)) {}

    TStreamScanResult ExtractStreamMatrices(const std::string& path, bool all,
                                            int searchLimitMiB) const override;
    TVideoInfo ProbeVideo(const std::string& path) const override;
    std::unique_ptr<TVideoFile> OpenVideoFile(const std::string& path) const override;
    TPictureResult LoadSourcePicture(const TPictureSource& source,
                                     const TImageReader& readImage) const override;
    TRgbImage RgbImageOf(const TPicture& picture) const override;
    TPreviewEncoding EncodePreview(const TPicture& picture, const TPicture& predictedSource,
                                   const TMatrixPair& pair, int quantiserScale,
                                   const TEncoderSetup& setup) const override;
    TPreviewEncoding EncodeAtEqualBits(const TPicture& picture, const TPicture& predictedSource,
                                       const TMatrixPair& pair, std::int64_t targetBits,
                                       TEqualBitsReach* reach,
                                       const TEncoderSetup& setup) const override;
    TRdCurve IntraCurve(const TPicture& picture, const TMatrixPair& pair,
                        const std::vector<int>& scales, const TEncoderSetup& setup) const override;
    TClip ReadClip(const std::string& path, std::optional<double> startSeconds,
                   int count) const override;
    TClipMeasurement MeasureFrames(TFrameRange frames, const std::vector<TMatrixPair>& pairs,
                                   const TClipSettings& settings,
                                   const TProgressFunction& progress) const override;
    TEncodeCheck CheckEncode(const TClipSettings& settings) const override;

private:
    // A result that failed with the module's error.
    template <typename TResult> [[nodiscard]] TResult Failed() const {
        TResult result{};
        result.Error = Error;
        return result;
    }

    std::string Error;
};

} // namespace pellavo::media
