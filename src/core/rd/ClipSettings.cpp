/*
 * Converts clip settings to and from text, and derives from measured curves what BD-rate needs.
 * ParseRateControl fills a TClipSettings from "q:" or "bitrate:" text, using ListOf with
 * ParseQuantiserScale or BitrateOf as the item reader. RateControlText, EncodeDescription and
 * PointCount read the settings back, each letting a non-empty Bitrates override Scales.
 * StuckReason and PercentOff judge a two-pass point against its target, and RatePoints drops the
 * points marked stuck before BdRate sees them.
 */
#include "core/rd/ClipSettings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pellavo {

const std::vector<int>& DefaultClipScales() {
    // Built on the first call and shared by reference; TClipSettings copies it as its default
    // Scales.
    static const std::vector<int> scales = {2, 4, 8, 12, 16};
    return scales;
}

std::string BitrateText(std::int64_t bitrate) {
    char text[32];
    // %g drops trailing zeros: 3500000 gives "3.5M" and 800000 gives "800k".
    if (bitrate >= 1000000)
        std::snprintf(text, sizeof text, "%gM", static_cast<double>(bitrate) / 1e6);
    else
        std::snprintf(text, sizeof text, "%gk", static_cast<double>(bitrate) / 1e3);
    return text;
}

std::string RateControlText(const TClipSettings& settings) {
    std::string points;
    // Scales are shown only when no bitrate is set, so a non-empty Bitrates takes precedence, as
    // it does in PointCount.
    if (settings.Bitrates.empty()) {
        for (const int scale : settings.Scales)
            points += (points.empty() ? "" : " ") + std::to_string(scale);
        return "fixed quantiser scales " + points;
    }
    for (const std::int64_t bitrate : settings.Bitrates)
        points += (points.empty() ? "" : " ") + BitrateText(bitrate);
    return "two-pass rate control at " + points + " bits a second";
}

std::string PreviewEncodeDescription(const TEncoderSetup& setup, int quantiserScale) {
    return CodecDescription(setup.Codec) +
           ", an intra frame and a predicted frame, encoder options " +
           EncoderOptionsText(setup.Options) + ", fixed quantiser scale " +
           std::to_string(quantiserScale);
}

std::string EncodeDescription(const TClipSettings& settings) {
    return CodecDescription(settings.Codec) + ", closed groups of " +
           std::to_string(settings.GopSize) + " frames with " + std::to_string(settings.BFrames) +
           " B-frames, encoder options " + EncoderOptionsText(settings.EncoderOptions) + ", " +
           RateControlText(settings);
}

namespace {

// The items of a list separated by commas, each read by `read`; nothing when one is not.
template <typename TValue, typename TRead>
std::optional<std::vector<TValue>> ListOf(const std::string& text, TRead read) {
    std::vector<TValue> values;
    std::size_t start = 0;
    for (;;) {
        // When no comma is left, comma is npos and substr takes the rest of the text. An empty
        // item, as from "2,,4" or a trailing comma, reaches `read`, and both readers here refuse
        // it.
        const std::size_t comma = text.find(',', start);
        const std::optional<TValue> value = read(text.substr(start, comma - start));
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // A single item is refused as well, so every list returned holds at least two values.
    if (values.size() < 2)
        return std::nullopt;
    return values;
}

// "2M", "3.5M", "800k", "1500000": bits a second.
std::optional<std::int64_t> BitrateOf(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod must read a finite positive number from the start; whatever it leaves over is the
    // unit.
    if (text.empty() || end == text.c_str() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    const std::string suffix(end);
    // The suffix must be exactly empty, "k" or "M"; anything else leaves unit 0 and is refused.
    // "3.5M" gives 3500000, while "0.5k" gives 500, which falls below the 1000 floor.
    const double unit = suffix.empty() ? 1 : suffix == "k" ? 1e3 : suffix == "M" ? 1e6 : 0;
    const double bits = value * unit;
    if (unit == 0 || bits < 1000 || bits > 1e9)
        return std::nullopt;
    return static_cast<std::int64_t>(std::llround(bits));
}

} // namespace

std::optional<int> ParseQuantiserScale(const std::string& text) {
    // At most two plain digits are allowed, so stoi cannot throw or overflow, and signs and spaces
    // are refused.
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int scale = std::stoi(text);
    if (scale < MinQuantiserScale || scale > MaxQuantiserScale)
        return std::nullopt;
    return scale;
}

std::string ParseRateControl(const std::string& text, TClipSettings& settings) {
    // rfind from position 0 tests only the prefix.
    if (text.rfind("bitrate:", 0) == 0) {
        const auto bitrates = ListOf<std::int64_t>(text.substr(8), BitrateOf);
        if (!bitrates)
            return "bitrate: takes two or more bitrates of 1k to 1000M bits a second separated "
                   "by commas (2M,3.5M,800k), not '" +
                   text.substr(8) + "'";
        // Scales are left as they were, and the non-empty Bitrates overrides them wherever the
        // settings are read. On any error the settings stay untouched.
        settings.Bitrates = *bitrates;
        return {};
    }
    if (text.rfind("q:", 0) != 0)
        return "the rate control is q:SCALES or bitrate:BITRATES, not '" + text + "'";
    const auto scales = ListOf<int>(text.substr(2), ParseQuantiserScale);
    if (!scales)
        return "q: takes two or more scales 1 to 31 separated by commas, not '" + text.substr(2) +
               "'";
    settings.Scales = *scales;
    // Clearing Bitrates is what switches the settings back to fixed scales.
    settings.Bitrates.clear();
    return {};
}

std::size_t PointCount(const TClipSettings& settings) {
    return settings.Bitrates.empty() ? settings.Scales.size() : settings.Bitrates.size();
}

std::string PercentOff(double bits, double targetBits) {
    // 60 bits for a target of 100 give share -0.4 and "40 % below its target"; an exact hit reads
    // "0 % above its target".
    const double share = bits / targetBits - 1;
    return std::to_string(static_cast<int>(std::lround(100 * std::fabs(share)))) + " %" +
           (share < 0 ? " below its target" : " above its target");
}

namespace {
std::string ScaleText(double scale) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", scale);
    return text;
}
} // namespace

std::string StuckReason(double bits, double targetBits, double meanScale, int minimumScale) {
    const double share = bits / targetBits - 1;
    // Only a shortfall past StuckTolerance counts, and overshoot returns empty. A mean scale
    // within half a step of the smallest counts as stuck there: bits 60, target 100, mean 2.3 and
    // smallest 2 give "stuck at the smallest scale, 2: 40 % below its target".
    if (share < -StuckTolerance)
        return meanScale <= minimumScale + 0.5
                   ? "stuck at the smallest scale, " + std::to_string(minimumScale) + ": " +
                         PercentOff(bits, targetBits)
                   : "fell short at a mean scale of " + ScaleText(meanScale) +
                         " (held by a buffer, or by the largest scale on some frames): " +
                         PercentOff(bits, targetBits);
    return {};
}

std::vector<TRatePoint> RatePoints(const TRdCurve& curve, TQualityMetric metric) {
    std::vector<TRatePoint> points;
    // Stuck points are skipped, so the result can hold fewer points than the curve. Ssim picks
    // SsimY, and any other metric picks PsnrY.
    for (const TRdPoint& point : curve.Points)
        if (!point.Stuck)
            points.push_back({static_cast<double>(point.Bits),
                              metric == TQualityMetric::Ssim ? point.SsimY : point.PsnrY});
    return points;
}

} // namespace pellavo
