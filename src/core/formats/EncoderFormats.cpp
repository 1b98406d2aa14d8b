/*
 * Maps each matrix format to its command-line name and each output extension to a format, derives
 * the values an encoder is given from the stored pair, and dispatches a pair to the writer of the
 * chosen format. WritePairAs formats the whole text first and then writes it through
 * WriteFileAtomically.
 */
#include "core/formats/EncoderFormats.h"

#include "core/formats/DelimitedText.h"
#include "core/formats/EncoderFormatParts.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace pellavo {

namespace {

// Both lookups scan this table, and its order is the order FormatNameList prints.
constexpr std::array<std::pair<TMatrixFormat, const char*>, 8> FormatNames = {{
    {TMatrixFormat::Binary, "binary"},
    {TMatrixFormat::Ffmpeg, "ffmpeg"},
    {TMatrixFormat::Mpeg2enc, "mpeg2enc"},
    {TMatrixFormat::X264, "x264"},
    {TMatrixFormat::X265, "x265"},
    {TMatrixFormat::Text, "text"},
    {TMatrixFormat::ValuesIntra, "values-intra"},
    {TMatrixFormat::ValuesInter, "values-inter"},
}};

} // namespace

std::string FormatName(TMatrixFormat format) {
    for (const auto& [value, name] : FormatNames)
        if (value == format)
            return name;
    return {};
}

std::optional<TMatrixFormat> FormatFromName(std::string_view name) {
    for (const auto& [value, known] : FormatNames)
        if (name == known)
            return value;
    return std::nullopt;
}

std::optional<TMatrixFormat> FormatFromExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // Only a dot in the last path component counts, so "out.d/matrix" gives nothing and "a/b.CQM"
    // gives Binary after lowercasing.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "xcm" || extension == "qmatrix" || extension == "cqm")
        return TMatrixFormat::Binary;
    if (extension == "cfg")
        return TMatrixFormat::X264;
    return std::nullopt;
}

std::string FormatNameList() {
    std::string out;
    for (const auto& entry : FormatNames)
        out += (out.empty() ? "" : ", ") + std::string(entry.second);
    return out;
}

TMatrixPair PairForMpegEncoders(const TMatrixPair& pair) {
    TMatrixPair shown = pair;
    // Clamping comes before the DC assignment, and the DC entry is set whatever it held.
    for (std::uint8_t& value : shown)
        value = std::max<std::uint8_t>(value, 1);
    shown[IntraOffset] = IntraDcValue;
    return shown;
}

TMatrixPair EncoderPair(const TMatrixPair& pair, TMatrixFormat format) {
    TMatrixPair given = PairForMpegEncoders(pair);
    if (format == TMatrixFormat::X264 || format == TMatrixFormat::X265)
        given[IntraOffset] = std::max<std::uint8_t>(pair[IntraOffset], 1);
    return given;
}

std::string EncoderMismatch(std::string_view text) {
    // The x264 finding wins, and mpeg2enc is asked only when it is empty.
    if (std::string x264 = X264Mismatch(text); !x264.empty())
        return x264;
    return encoder_text::Mpeg2encMismatch(text);
}

std::string FormatPairAs(const TMatrixPair& pair, TMatrixFormat format) {
    const auto half = [&pair](std::size_t offset) {
        TMatrix matrix{};
        std::copy_n(pair.begin() + offset, MatrixSize, matrix.begin());
        return matrix;
    };
    switch (format) {
    case TMatrixFormat::Binary:
        // The raw 128 bytes, with zeros and the DC entry left unchanged.
        return std::string(pair.begin(), pair.end());
    case TMatrixFormat::Ffmpeg:
        return FormatFfmpegOptions(pair) + "\n";
    case TMatrixFormat::Mpeg2enc:
        return FormatMpeg2encFile(pair);
    case TMatrixFormat::X264:
        return FormatX264Cqm(pair);
    case TMatrixFormat::X265:
        return FormatX265ScalingList(pair);
    case TMatrixFormat::Text:
        return FormatDelimitedPair(pair, TDelimitedLayout{});
    case TMatrixFormat::ValuesIntra: {
        TMatrix intra = half(IntraOffset);
        // Only the DC entry is replaced; the other values stay as stored.
        intra[0] = IntraDcValue;
        return FormatMatrixValues(intra);
    }
    case TMatrixFormat::ValuesInter:
        return FormatMatrixValues(half(InterOffset));
    }
    // Reached only for a value outside the enumerators.
    return {};
}

TWriteResult WritePairAs(const std::string& path, const TMatrixPair& pair, TMatrixFormat format) {
    return WriteFileAtomically(path, FormatPairAs(pair, format));
}

} // namespace pellavo
