#pragma once
// The media calls the windows make, listed once. The editor does not link the media layer: its
// gate (MediaGate.cpp) defines each call below as a forwarder through a table of function
// pointers, which the media module (MediaModule.cpp, built as libpellavo-media.so with FFmpeg)
// fills, and loads the module on the first call. A call a window makes is one line here; one
// missing fails the editor's link, and a line that does not match its header fails the build.
// Media code without FFmpeg of its own runs in the editor itself and reaches FFmpeg through
// these calls: AnyPairFile.cpp reads matrix files in the editor, video files through the module.

#include "media/ClipRateDistortion.h"
#include "media/PairDesign.h"
#include "media/PairRanking.h"
#include "media/Picture.h"
#include "media/PictureCurve.h"
#include "media/PictureSource.h"
#include "media/PreviewEncoder.h"
#include "media/StreamMatrices.h"
#include "media/VideoPicture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// CALL(Slot, Return, Name, (Parameters), (Arguments)): Slot names the table's entry (the call's
// name, or another for a second overload); a return type with a comma needs an alias first.
#define PELLAVO_MEDIA_CALLS(CALL)                                                                  \
    CALL(ExtractStreamMatrices, TStreamScanResult, ExtractStreamMatrices,                          \
         (const std::string& path, bool all, int searchLimitMiB), (path, all, searchLimitMiB))     \
    CALL(ProbeVideo, TVideoInfo, ProbeVideo, (const std::string& path), (path))                    \
    CALL(OpenVideoFile, std::unique_ptr<TVideoFile>, OpenVideoFile, (const std::string& path),     \
         (path))                                                                                   \
    CALL(EncodePreviewWithPredicted, TPreviewEncoding, EncodePreview,                              \
         (const TPicture& picture, const TPicture& predictedSource, const TMatrixPair& pair,       \
          int quantiserScale),                                                                     \
         (picture, predictedSource, pair, quantiserScale))                                         \
    CALL(EncodeAtEqualBits, TPreviewEncoding, EncodeAtEqualBits,                                   \
         (const TPicture& picture, const TPicture& predictedSource, const TMatrixPair& pair,       \
          std::int64_t targetBits, TEqualBitsReach* reach),                                        \
         (picture, predictedSource, pair, targetBits, reach))                                      \
    CALL(LoadSourcePicture, TPictureResult, LoadSourcePicture,                                     \
         (const TPictureSource& source, const TImageReader& readImage), (source, readImage))       \
    CALL(RgbImageOf, TRgbImage, RgbImageOf, (const TPicture& picture), (picture))                  \
    CALL(PredictedSource, TPicture, PredictedSource, (const TPicture& picture), (picture))         \
    CALL(AmplifiedDifference, TPicture, AmplifiedDifference,                                       \
         (const TPicture& original, const TPicture& decoded, int gain), (original, decoded, gain)) \
    CALL(ComparePairs, TPairComparison, ComparePairs,                                              \
         (const TPicture& picture, const TPicture& predictedSource, const TMatrixPair& document,   \
          const TMatrixPair& comparison, int quantiserScale, bool equalBits),                      \
         (picture, predictedSource, document, comparison, quantiserScale, equalBits))              \
    CALL(ComparePairEncodings, TPairComparison, ComparePairs,                                      \
         (TPreviewEncoding document, const TComparisonEncoder& comparison, bool equalBits),        \
         (std::move(document), comparison, equalBits))                                             \
    CALL(ColumnNotes, std::vector<TColumnNote>, ColumnNotes, (const TPairComparison& comparison),  \
         (comparison))                                                                             \
    CALL(EqualBitsReachNote, std::string, EqualBitsReachNote, (const TPairComparison& comparison), \
         (comparison))                                                                             \
    CALL(BitsDifferencePercent, double, BitsDifferencePercent,                                     \
         (const TPreviewEncoding& encoding, const TPreviewEncoding& reference),                    \
         (encoding, reference))                                                                    \
    CALL(PictureCurveScales, const std::vector<int>&, PictureCurveScales, (), ())                  \
    CALL(IntraCurve, TRdCurve, IntraCurve,                                                         \
         (const TPicture& picture, const TMatrixPair& pair, const std::vector<int>& scales),       \
         (picture, pair, scales))                                                                  \
    CALL(DefaultClipScales, const std::vector<int>&, DefaultClipScales, (), ())                    \
    CALL(RatePoints, std::vector<TRatePoint>, RatePoints,                                          \
         (const TRdCurve& curve, TQualityMetric metric), (curve, metric))                          \
    CALL(ReadClip, TClip, ReadClip,                                                                \
         (const std::string& path, std::optional<double> startSeconds, int count),                 \
         (path, startSeconds, count))                                                              \
    CALL(MeasureClip, TClipMeasurement, MeasureClip,                                               \
         (const std::vector<TPicture>& frames, const std::vector<TMatrixPair>& pairs,              \
          const TClipSettings& settings, const TProgressFunction& progress),                       \
         (frames, pairs, settings, progress))                                                      \
    CALL(RankCurves, TRanking, RankCurves,                                                         \
         (const std::vector<TRdCurve>& curves, std::size_t defaultsIndex, TDesignMetric metric,    \
          double minimumOverlap),                                                                  \
         (curves, defaultsIndex, metric, minimumOverlap))                                          \
    CALL(DesignPair, TDesignResult, DesignPair,                                                    \
         (const std::vector<TPicture>& frames, const std::vector<TCandidatePair>& candidates,      \
          std::size_t defaultsIndex, const std::optional<TMatrixPair>& start,                      \
          const TDesignSettings& settings, const TDesignProgressFunction& progress),               \
         (frames, candidates, defaultsIndex, start, settings, progress))                           \
    CALL(ParseEncoderOptions, std::string, ParseEncoderOptions,                                    \
         (const std::string& text, TEncoderOptions& options), (text, options))                     \
    CALL(ParseRateControl, std::string, ParseRateControl,                                          \
         (const std::string& text, TClipSettings& settings), (text, settings))                     \
    CALL(CheckEncode, TEncodeCheck, CheckEncode, (const TClipSettings& settings), (settings))      \
    CALL(EncodeDescription, std::string, EncodeDescription, (const TClipSettings& settings),       \
         (settings))                                                                               \
    CALL(PreviewEncodeDescription, std::string, PreviewEncodeDescription,                          \
         (const TEncoderSetup& setup, int quantiserScale), (setup, quantiserScale))                \
    CALL(EncodePreviewInEncode, TPreviewEncoding, EncodePreview,                                   \
         (const TPicture& picture, const TPicture& predictedSource, const TMatrixPair& pair,       \
          int quantiserScale, const TEncoderSetup& setup),                                         \
         (picture, predictedSource, pair, quantiserScale, setup))                                  \
    CALL(EncodeAtEqualBitsInEncode, TPreviewEncoding, EncodeAtEqualBits,                           \
         (const TPicture& picture, const TPicture& predictedSource, const TMatrixPair& pair,       \
          std::int64_t targetBits, TEqualBitsReach* reach, const TEncoderSetup& setup),            \
         (picture, predictedSource, pair, targetBits, reach, setup))                               \
    CALL(IntraCurveInEncode, TRdCurve, IntraCurve,                                                 \
         (const TPicture& picture, const TMatrixPair& pair, const std::vector<int>& scales,        \
          const TEncoderSetup& setup),                                                             \
         (picture, pair, scales, setup))

namespace pellavo::media {

// The table of the calls, as the module hands it to the gate.
struct TMediaTable {
    // The list above as text: a module built from another list is refused, not called.
    const char* Signature;
#define PELLAVO_MEDIA_TABLE_SLOT(Slot, Return, Name, Parameters, Arguments)                        \
    Return(*Slot) Parameters;
    PELLAVO_MEDIA_CALLS(PELLAVO_MEDIA_TABLE_SLOT)
#undef PELLAVO_MEDIA_TABLE_SLOT
};

#define PELLAVO_MEDIA_CALL_TEXT(Slot, Return, Name, Parameters, Arguments)                         \
#Slot ": " #Return " " #Name #Parameters ";\n"
inline constexpr const char* MediaCallsSignature = PELLAVO_MEDIA_CALLS(PELLAVO_MEDIA_CALL_TEXT);
#undef PELLAVO_MEDIA_CALL_TEXT

// The module's one exported symbol: extern "C" const TMediaTable* pellavo_media_table().
inline constexpr const char* MediaTableEntry = "pellavo_media_table";

} // namespace pellavo::media
