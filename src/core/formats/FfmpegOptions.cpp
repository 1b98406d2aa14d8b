// ffmpeg: -intra_matrix and -inter_matrix, each followed by one word of 64 comma-separated
// values, and the whole line of options that makes each of its encoders take a pair.

#include "core/formats/EncoderFormatParts.h"
#include "core/streams/StreamHeaderTypes.h"

#include <array>

namespace pellavo {

using namespace encoder_text;

namespace {

// 0 for -intra_matrix, 1 for -inter_matrix (with or without a stream specifier), -1 else.
int FfmpegOption(std::string_view word) {
    const std::string_view names[] = {"-intra_matrix", "-inter_matrix"};
    for (int half = 0; half < 2; ++half) {
        const std::string_view name = names[half];
        if (word.substr(0, name.size()) == name &&
            (word.size() == name.size() || word[name.size()] == ':'))
            return half;
    }
    return -1;
}

// Reads one option's value into the half of the pair; gives the error, or nothing. As ffmpeg
// reads the list, blanks may stand around a value and a comma may follow the last one.
std::string ReadFfmpegList(const TWord& option, const TWord* value, std::uint8_t* target) {
    const std::string field(option.Text);
    if (!value || FfmpegOption(value->Text) >= 0)
        return AtLine(option.Line, field, "no values follow");
    const std::string_view list = value->Text;
    std::size_t count = 0;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = list.find(',', begin);
        const std::string_view piece = TrimWhiteSpace(list.substr(begin, comma - begin));
        if (count == 64 && piece.empty() && comma == std::string_view::npos)
            break; // a comma after the last value
        if (count == 64)
            return AtLine(value->Line, field, "more than 64 values");
        int number = 0;
        if (std::string problem = ValueProblem(piece, number); !problem.empty())
            return AtLine(value->Line, field + " value " + std::to_string(count + 1), problem);
        target[count++] = static_cast<std::uint8_t>(number);
        if (comma == std::string_view::npos)
            break;
        begin = comma + 1;
    }
    if (count < 64)
        return AtLine(value->Line, field,
                      std::to_string(count) + " values; it takes 64, separated by commas");
    return {};
}

} // namespace

std::string MissingFfmpegOptionNote(std::size_t half) {
    return std::string("no -") + MatrixLabel(half) + "_matrix: the " + MatrixLabel(half) +
           " matrix is the MPEG default";
}

TImportedPair ParseFfmpegOptions(std::string_view text) {
    const std::vector<TWord> words = Words(text, true);
    std::array<const TWord*, 2> options{};
    for (const TWord& word : words)
        if (const int half = FfmpegOption(word.Text); half >= 0)
            options[static_cast<std::size_t>(half)] = &word; // the last one counts, as in ffmpeg
    TImportedPair result;
    result.Format = "ffmpeg";
    if (!options[0] && !options[1]) {
        result.Error = "neither -intra_matrix nor -inter_matrix is given";
        return result;
    }
    result.Recognised = true;
    result.Pair = MpegTemplate;
    for (std::size_t half = 0; half < 2; ++half) {
        const TWord* option = options[half];
        if (!option) {
            (half == 0 ? result.GivesIntra : result.GivesInter) = false;
            result.Notes.push_back(MissingFfmpegOptionNote(half));
            continue;
        }
        const TWord* value = option + 1 < words.data() + words.size() ? option + 1 : nullptr;
        std::string error = ReadFfmpegList(*option, value, result.Pair.data() + 64 * half);
        if (!error.empty())
            return Failed(std::move(error), "ffmpeg");
    }
    result.Ok = true;
    return result;
}

std::string FormatFfmpegOptions(const TMatrixPair& pair) {
    const TMatrixPair shown = PairForMpegEncoders(pair);
    return "-intra_matrix " + JoinValues(shown.data(), ",", IntraOffset, 64) + " -inter_matrix " +
           JoinValues(shown.data(), ",", InterOffset, 64);
}

namespace {
constexpr std::array<std::pair<TFfmpegCodec, const char*>, 6> FfmpegCodecNames = {{
    {TFfmpegCodec::Mpeg1video, "mpeg1video"},
    {TFfmpegCodec::Mpeg2video, "mpeg2video"},
    {TFfmpegCodec::Mpeg4, "mpeg4"},
    {TFfmpegCodec::Libxvid, "libxvid"},
    {TFfmpegCodec::Libx264, "libx264"},
    {TFfmpegCodec::Libx265, "libx265"},
}};

// x264 makes a High profile stream of any other profile when it is given matrices.
bool IsX264HighProfile(std::string_view profile) {
    return profile.substr(0, 4) == "high";
}

// libx264's options: the 4x4 and 8x8 lists of intra and inter pictures, luma and chroma alike.
std::string X264Options(const TMatrixPair& pair) {
    const TMatrixPair given = EncoderPair(pair, TMatrixFormat::X264);
    std::string options = "8x8dct=1";
    for (const std::size_t offset : {IntraOffset, InterOffset}) {
        const std::array<std::uint8_t, 16> small = Matrix4x4Of(given.data() + offset);
        options += std::string(":cqm4") + (offset == IntraOffset ? "i=" : "p=") +
                   JoinValues(small.data(), ",", 0, small.size());
    }
    for (const std::size_t offset : {IntraOffset, InterOffset})
        options += std::string(":cqm8") + (offset == IntraOffset ? "i=" : "p=") +
                   JoinValues(given.data(), ",", offset, MatrixSize);
    return options;
}

// Why the path cannot stand in the line, or empty: -x265-params ends an option at ":" and
// unescapes "\\" and quotes, and the shell that takes the line from $(...) splits it at blanks
// and expands wildcards.
std::string ScalingListPathProblem(std::string_view path) {
    if (path.empty())
        return "no x265 scaling list file is given";
    const std::size_t bad = path.find_first_of(": \t\r\n\\'\"*?[");
    if (bad == std::string_view::npos)
        return {};
    const std::string character =
        IsWhiteSpace(path[bad]) ? std::string("a blank") : "\"" + std::string(1, path[bad]) + "\"";
    return "the path " + Quoted(path) + " holds " + character +
           ", which -x265-params or the shell would take for the end of the option or change; "
           "give another path";
}
} // namespace

std::optional<TFfmpegCodec> FfmpegCodecFromName(std::string_view name) {
    for (const auto& [codec, known] : FfmpegCodecNames)
        if (name == known)
            return codec;
    return std::nullopt;
}

std::string FfmpegCodecNameList() {
    std::string out;
    for (const auto& entry : FfmpegCodecNames)
        out += (out.empty() ? "" : ", ") + std::string(entry.second);
    return out;
}

TFfmpegLine FormatFfmpegLine(const TMatrixPair& pair, TFfmpegCodec codec, std::string_view profile,
                             std::string_view scalingListPath) {
    TFfmpegLine result;
    std::string name;
    for (const auto& [known, text] : FfmpegCodecNames)
        if (known == codec)
            name = text;
    std::string chosenProfile(profile);
    if (codec == TFfmpegCodec::Libx264 && !IsX264HighProfile(profile)) {
        if (!profile.empty())
            result.Warnings.push_back("libx264 makes a High profile stream when it is given "
                                      "matrices: -profile:v " +
                                      std::string(profile) +
                                      " would be overridden without a word, so the line asks for "
                                      "high");
        chosenProfile = "high";
    }
    result.Line = "-c:v " + name + (chosenProfile.empty() ? "" : " -profile:v " + chosenProfile);
    switch (codec) {
    case TFfmpegCodec::Libx264:
        result.Line += " -x264opts " + X264Options(pair);
        break;
    case TFfmpegCodec::Libx265: {
        if (std::string problem = ScalingListPathProblem(scalingListPath); !problem.empty()) {
            result.Error = std::move(problem);
            return result;
        }
        const bool bare = scalingListPath.find('/') == std::string_view::npos;
        result.Line += " -x265-params scaling-list=" + std::string(bare ? "./" : "") +
                       std::string(scalingListPath);
        break;
    }
    case TFfmpegCodec::Mpeg4:
        result.Line += " -mpeg_quant 1 " + FormatFfmpegOptions(pair);
        break;
    default:
        result.Line += " " + FormatFfmpegOptions(pair);
    }
    result.Ok = true;
    return result;
}

} // namespace pellavo
