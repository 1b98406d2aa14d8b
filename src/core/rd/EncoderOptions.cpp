/*
 * Reads and writes the user's encoder options and names the codecs. ParseEncoderOptions appends
 * name-value pairs read from text, and EncoderOptionsText prints them back in the same form.
 * LevelSensitiveOptions keeps, for each name, the last value given, and returns those under which
 * a pair's level matters. The codec functions map TCodec to its command-line name, standard and
 * description, with CodecOfName as the inverse of CodecName.
 */
#include "core/rd/EncoderOptions.h"

#include <algorithm>
#include <sstream>

namespace pellavo {

std::string ParseEncoderOptions(const std::string& text, TEncoderOptions& options) {
    std::istringstream words(text);
    // Options are appended to whatever `options` already holds; on an error, the options read
    // before it stay appended.
    for (std::string name; words >> name;) {
        if (name.size() < 2 || name[0] != '-')
            return "an encoder option is -NAME VALUE, not '" + name + "'";
        std::string value;
        // The value is the next word whatever its form, so a value may start with a dash.
        if (!(words >> value))
            return "the encoder option " + name + " needs a value";
        // "-b:v" names the video stream's "b"; the encoder codes only video.
        const std::size_t colon = name.find(':');
        // "-b:v" has its colon at 2, so substr(1, 1) keeps "b"; without a colon, substr(1, npos)
        // keeps everything after the dash.
        options.push_back({name.substr(1, colon == std::string::npos ? colon : colon - 1), value});
    }
    return {};
}

std::string EncoderOptionsText(const TEncoderOptions& options) {
    std::string text;
    for (const TEncoderOption& option : options)
        text += (text.empty() ? "-" : " -") + option.Name + " " + option.Value;
    return text.empty() ? "none" : text;
}

namespace {
bool MakesLevelMatter(const TEncoderOption& option) {
    if (option.Name == "trellis")
        return option.Value != "0";
    if (option.Name == "mbd")
        return option.Value == "rd" || option.Value == "2";
    return false;
}
} // namespace

std::string LevelSensitiveOptions(const TEncoderOptions& options) {
    TEncoderOptions sensitive;
    // The last of an option given twice is the one the encoder keeps.
    for (auto option = options.rbegin(); option != options.rend(); ++option)
        if (std::none_of(sensitive.begin(), sensitive.end(),
                         [&](const TEncoderOption& seen) { return seen.Name == option->Name; }))
            sensitive.insert(sensitive.begin(), *option);
    sensitive.erase(std::remove_if(sensitive.begin(), sensitive.end(),
                                   [](const TEncoderOption& o) { return !MakesLevelMatter(o); }),
                    sensitive.end());
    // Returns empty, not "none", when no option is left.
    return sensitive.empty() ? std::string() : EncoderOptionsText(sensitive);
}

const char* CodecName(TCodec codec) {
    switch (codec) {
    case TCodec::Mpeg4:
        return "mpeg4";
    case TCodec::Xvid:
        return "xvid";
    case TCodec::Mpeg2:
        // Mpeg2, and any value outside the listed cases, ends at "mpeg2" after the switch.
        break;
    }
    return "mpeg2";
}

std::optional<TCodec> CodecOfName(const std::string& name) {
    for (const TCodec codec : {TCodec::Mpeg2, TCodec::Mpeg4, TCodec::Xvid})
        if (name == CodecName(codec))
            return codec;
    return std::nullopt;
}

const char* CodecStandard(TCodec codec) {
    return codec == TCodec::Mpeg2 ? "MPEG-2" : "MPEG-4 part 2";
}

std::string CodecDescription(TCodec codec) {
    switch (codec) {
    case TCodec::Mpeg4:
        return "MPEG-4 part 2 (libavcodec mpeg4, -mpeg_quant 1)";
    case TCodec::Xvid:
        return "MPEG-4 part 2 (libxvid)";
    case TCodec::Mpeg2:
        break;
    }
    return "MPEG-2 (libavcodec mpeg2video)";
}

} // namespace pellavo
