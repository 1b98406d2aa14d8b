/*
 * Turns finished encodings into the preview's figures and text. ComparePairs calls the caller's
 * encoder closures in order, each only if the step before it succeeded, and keeps the first
 * failure as the result's error. ColumnNotes and EqualBitsReachNote then read the resulting
 * TPairComparison.
 */
#include "core/picture/PreviewComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pellavo {

TPicture PredictedSource(const TPicture& picture) {
    // Both moves are even, so MovedPicture shifts the chroma by 2 and 1 in step with the luma.
    return MovedPicture(picture, PredictedMoveX, PredictedMoveY);
}

double BitsDifferencePercent(const TPreviewEncoding& encoding, const TPreviewEncoding& reference) {
    const auto referenceBits = static_cast<double>(reference.TotalBits());
    // A reference of 0 bits gives 0 rather than dividing by zero; 1060 bits against 1000 give
    // +6.0.
    return referenceBits > 0
               ? 100.0 * (static_cast<double>(encoding.TotalBits()) - referenceBits) / referenceBits
               : 0.0;
}

std::string PsnrText(double psnr) {
    // Either infinity returns "inf" before any formatting.
    if (std::isinf(psnr))
        return "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", psnr);
    return text;
}

std::string SsimText(double ssim) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", ssim);
    return text;
}

std::string BitsDifferenceText(double percent, TPercentSpacing spacing) {
    char text[32];
    // %+ always writes the sign and %% a literal percent sign: -3.04 becomes "-3.0 %" or "-3.0%".
    std::snprintf(text, sizeof text, spacing == TPercentSpacing::Spaced ? "%+.1f %%" : "%+.1f%%",
                  percent);
    return text;
}

std::vector<TColumnNote> ColumnNotes(const TPairComparison& comparison) {
    std::vector<TColumnNote> notes;
    for (const std::string& note : comparison.Document.Notes)
        notes.push_back({0, note});
    const std::vector<std::string>& compared = comparison.Comparison.Notes;
    for (const std::string& note : compared)
        notes.push_back({1, note});
    // Equal-bits notes are checked only against the comparison's notes, so a note the document's
    // column already shows still appears; repeats within one list are kept.
    if (comparison.HasEqualBits)
        for (const std::string& note : comparison.EqualBits.Notes)
            if (std::find(compared.begin(), compared.end(), note) == compared.end())
                notes.push_back({2, note});
    return notes;
}

std::string EqualBitsReachNote(const TPairComparison& comparison) {
    if (!comparison.HasEqualBits || comparison.EqualBitsReach == TEqualBitsReach::Within)
        return {};
    // BeyondCoarsest means even q 31 spent more bits than the document, so the closest scale
    // spends more; otherwise even q 1 spent fewer. The sign is dropped because the words carry it:
    // 1100 bits against 1000 read "10.0 % more".
    const bool coarsest = comparison.EqualBitsReach == TEqualBitsReach::BeyondCoarsest;
    const double percent = BitsDifferencePercent(comparison.EqualBits, comparison.Document);
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.1f %%", std::abs(percent));
    return std::string("Equal bits are out of the scale range: no scale ") +
           (coarsest ? "up to q 31 spends as few" : "down to q 1 spends as many") +
           " bits as the document's pair; the closest, q " +
           std::to_string(comparison.EqualBits.QuantiserScale) + ", spends " + amount +
           (coarsest ? " more" : " fewer");
}

TPairComparison ComparePairs(TPreviewEncoding document, const TComparisonEncoder& comparison,
                             bool equalBits) {
    TPairComparison result;
    result.Document = std::move(document);
    // A failed document stops here: neither closure is called, and its error becomes the result's.
    if (!result.Document.Ok) {
        result.Error = result.Document.Error;
        return result;
    }
    result.Comparison = comparison.AtScale();
    if (equalBits && result.Comparison.Ok) {
        // The target is the document's total over both frames, and the closure fills in
        // EqualBitsReach.
        result.EqualBits =
            comparison.AtEqualBits(result.Document.TotalBits(), &result.EqualBitsReach);
        result.HasEqualBits = result.EqualBits.Ok;
    }
    // The comparison's error wins over the equal-bits one; Ok is true only when the chosen error
    // is empty.
    result.Error = !result.Comparison.Ok               ? result.Comparison.Error
                   : equalBits && !result.HasEqualBits ? result.EqualBits.Error
                                                       : std::string();
    result.Ok = result.Error.empty();
    return result;
}

const std::vector<int>& PictureCurveScales() {
    // Built once, on the first call: fifteen ascending scales, in steps of 1 up to 6, then 2 up to
    // 16, then 4 up to 28, then 31.
    static const std::vector<int> scales = {1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 20, 24, 28, 31};
    return scales;
}

} // namespace pellavo
