/*
 * Encodes a picture as one intra frame and one predicted frame with a matrix pair at a quantiser
 * scale, decodes both and measures bits, luma PSNR and SSIM. EncodePreview checks the scale and
 * sizes, then runs EncodeBoth, DecodePackets and Measure. It adds notes on values the encoder is
 * given in place of stored ones, and on coefficients the library log counted as clipped.
 * EncodeAtEqualBits halves the scale range to meet a bit target. ComparePairs hands both pairs'
 * encodings to the core comparison.
 */
#include "media/PreviewEncoder.h"

#include "core/picture/PictureMetrics.h"
#include "media/AvOwners.h"
#include "media/MediaError.h"
#include "media/Mpeg2Codec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace pellavo::media {

namespace {

// What the encoder files give an encoder in place of the stored values, said in notes.
std::vector<std::string> GivenValueNotes(const TMatrixPair& pair, TCodec codec) {
    std::vector<std::string> notes;
    // Zero cells are counted across every cell of the pair.
    const auto zeros = std::count(pair.begin(), pair.end(), 0);
    if (zeros > 0)
        notes.push_back("the pair holds 0 in " + std::to_string(zeros) +
                        (zeros == 1 ? " cell" : " cells") +
                        ", which the encoder is given as 1, as the encoder files give it");
    // This note is added only when the stored intra DC entry differs from IntraDcValue.
    if (pair[IntraOffset] != IntraDcValue)
        notes.push_back("the intra DC entry " + std::to_string(pair[IntraOffset]) +
                        " is given as " + std::to_string(IntraDcValue) + ": " +
                        CodecStandard(codec) + " codes the intra DC apart from the matrix");
    return notes;
}

std::string ClippedNote(long long clipped, int scale) {
    return "the encoder clipped " + std::to_string(clipped) + " DCT coefficient" +
           (clipped == 1 ? "" : "s") + " to the range the stream can code: a matrix value is " +
           "too small for quantiser scale " + std::to_string(scale);
}

// Packet bytes become bits: a 1500-byte packet counts as 12000 bits.
TFrameFigures Measure(std::size_t packetBytes, const TPicture& original, const TPicture& decoded) {
    return {static_cast<std::int64_t>(packetBytes) * 8, LumaPsnr(original, decoded),
            LumaSsim(original, decoded)};
}

std::string EncodeBoth(const TPicture& picture, const TPicture& predictedSource,
                       const TMatrixPair& pair, int scale, const TEncoderSetup& setup,
                       std::vector<std::vector<std::uint8_t>>& packets) {
    std::string error;
    const TCodecContextPtr encoder = OpenEncoder(
        picture, pair, scale, error, TGopShape{12, 0, false}, setup.Options, setup.Codec);
    if (!encoder)
        return error;
    // Frame quality is in libavcodec's lambda units, FF_QP2LAMBDA times the scale, so both frames
    // are coded at that scale.
    const int quality = FF_QP2LAMBDA * scale;
    const TFramePtr intra = FrameOf(picture, 0, quality);
    const TFramePtr predicted = FrameOf(predictedSource, 1, quality);
    if (!intra || !predicted)
        return "Out of memory";
    // The picture types are forced, so the first frame is intra and the second predicted whatever
    // the encoder would choose.
    intra->pict_type = AV_PICTURE_TYPE_I;
    predicted->pict_type = AV_PICTURE_TYPE_P;
    // The trailing null frame flushes the encoder, so delayed packets arrive before the count is
    // checked.
    for (const AVFrame* frame : {intra.get(), predicted.get(), static_cast<AVFrame*>(nullptr)})
        if (error = EncodeFrame(encoder.get(), frame, packets); !error.empty())
            return error;
    // Exactly one packet per frame is required, because the measures index packets[0] and
    // packets[1].
    return packets.size() == 2 ? std::string() : "The encoder did not give two frames";
}

} // namespace

TPreviewEncoding EncodePreview(const TPicture& picture, const TPicture& predictedSource,
                               const TMatrixPair& pair, int quantiserScale) {
    return EncodePreview(picture, predictedSource, pair, quantiserScale, TEncoderSetup{});
}

TPreviewEncoding EncodePreview(const TPicture& picture, const TPicture& predictedSource,
                               const TMatrixPair& pair, int quantiserScale,
                               const TEncoderSetup& setup) {
    TPreviewEncoding result;
    result.QuantiserScale = quantiserScale;
    // The scale is checked before any encoder is opened.
    if (quantiserScale < MinQuantiserScale || quantiserScale > MaxQuantiserScale) {
        result.Error = "The quantiser scale must be 1 to 31";
        return result;
    }
    // Empty pictures, sides that are not multiples of 16, and a predicted source of another size
    // are all refused here.
    if (picture.Empty() || picture.Width % 16 || picture.Height % 16 ||
        predictedSource.Width != picture.Width || predictedSource.Height != picture.Height) {
        result.Error = "The picture's size is not a multiple of 16";
        return result;
    }
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<TPicture> decoded;
    // The log lives across the encode and decode, so it can count clipped coefficients and explain
    // errors from both.
    const TLibraryLog log;
    result.Error = EncodeBoth(picture, predictedSource, pair, quantiserScale, setup, packets);
    // The clipped count is taken right after the encode, before decoding starts.
    const long long clipped = log.ClippedCoefficients();
    if (result.Error.empty())
        result.Error = DecodePackets(packets, decoded, setup.Codec);
    if (result.Error.empty() && decoded.size() != 2)
        result.Error = "The decoder did not give two frames";
    if (!result.Error.empty()) {
        result.Error = log.Explained(result.Error);
        return result;
    }
    result.Notes = GivenValueNotes(pair, setup.Codec);
    if (clipped > 0)
        result.Notes.push_back(ClippedNote(clipped, quantiserScale));
    // Decoded frames come back in packet order: index 0 is intra, index 1 is predicted.
    result.DecodedIntra = std::move(decoded[0]);
    result.DecodedPredicted = std::move(decoded[1]);
    result.Intra = Measure(packets[0].size(), picture, result.DecodedIntra);
    result.Predicted = Measure(packets[1].size(), predictedSource, result.DecodedPredicted);
    // Stream is the two packets joined in coding order.
    for (const auto& bytes : packets)
        result.Stream.insert(result.Stream.end(), bytes.begin(), bytes.end());
    result.Ok = true;
    return result;
}

TPreviewEncoding EncodePreview(const TPicture& picture, const TMatrixPair& pair,
                               int quantiserScale) {
    return EncodePreview(picture, PredictedSource(picture), pair, quantiserScale);
}

TPreviewEncoding EncodeAtEqualBits(const TPicture& picture, const TPicture& predictedSource,
                                   const TMatrixPair& pair, std::int64_t targetBits,
                                   TEqualBitsReach* reach) {
    return EncodeAtEqualBits(picture, predictedSource, pair, targetBits, reach, TEncoderSetup{});
}

TPreviewEncoding EncodeAtEqualBits(const TPicture& picture, const TPicture& predictedSource,
                                   const TMatrixPair& pair, std::int64_t targetBits,
                                   TEqualBitsReach* reach, const TEncoderSetup& setup) {
    // Bits fall as the scale rises: halve the range, keeping every encoding made on the way.
    std::map<int, TPreviewEncoding> tried;
    // The search range runs from 1 to 31. The first try is scale 16; if it spends more than the
    // target the next is 24, otherwise 8, until low passes high.
    int low = MinQuantiserScale;
    int high = MaxQuantiserScale;
    while (low <= high) {
        const int scale = (low + high) / 2;
        // Every tried scale is kept. The reference stays valid because std::map nodes do not move
        // when later scales are added.
        TPreviewEncoding& encoding = tried[scale] =
            EncodePreview(picture, predictedSource, pair, scale, setup);
        // The first failing encode ends the search and is returned as it is.
        if (!encoding.Ok)
            return encoding;
        // Too many bits means the scale is too fine, so the search moves up. If even
        // MaxQuantiserScale overspends, low ends above the range (BeyondCoarsest). If
        // MinQuantiserScale already spends no more than the target, high ends below it
        // (BeyondFinest).
        if (encoding.TotalBits() > targetBits)
            low = scale + 1;
        else
            high = scale - 1;
    }
    // The search left the range: every scale it tried spent too many bits, or too few.
    if (reach)
        *reach = low > MaxQuantiserScale    ? TEqualBitsReach::BeyondCoarsest
                 : high < MinQuantiserScale ? TEqualBitsReach::BeyondFinest
                                            : TEqualBitsReach::Within;
    auto best = tried.begin();
    // The map iterates scales in ascending order, and the strict < keeps the first, so on equal
    // distance the lower scale wins.
    for (auto it = tried.begin(); it != tried.end(); ++it)
        if (std::llabs(it->second.TotalBits() - targetBits) <
            std::llabs(best->second.TotalBits() - targetBits))
            best = it;
    return std::move(best->second);
}

TPairComparison ComparePairs(const TPicture& picture, const TPicture& predictedSource,
                             const TMatrixPair& document, const TMatrixPair& comparison,
                             int quantiserScale, bool equalBits) {
    // The comparison pair is encoded with the default setup, either at the fixed scale or at a bit
    // target. The lambdas capture by reference and are used only within the ComparePairs call
    // below.
    const TComparisonEncoder encoder{
        [&] { return EncodePreview(picture, predictedSource, comparison, quantiserScale); },
        [&](std::int64_t targetBits, TEqualBitsReach* reach) {
            return EncodeAtEqualBits(picture, predictedSource, comparison, targetBits, reach);
        }};
    // The document pair is always encoded at the fixed scale. Which encoder lambda runs for the
    // comparison pair depends on equalBits, inside the core ComparePairs.
    return ComparePairs(EncodePreview(picture, predictedSource, document, quantiserScale), encoder,
                        equalBits);
}

} // namespace pellavo::media
