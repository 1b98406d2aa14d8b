/*
 * Parses INI text into line offsets, section headers and a per-name key index, and answers
 * case-insensitive lookups from that index. A section is rewritten by rebuilding the text with
 * every other line copied unchanged. Parse must run after each change to Text, since all spans and
 * line indices are offsets into it. Loading reads a file whole under a size limit and treats a
 * missing file as empty. Helpers decode file names that may be Windows-1252 and compare names with
 * case folded.
 */
#include "core/IniDocument.h"

#include "core/Utf8Text.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace pellavo {

namespace {
bool IsBlank(char c) {
    // Spaces and control characters count as blank; bytes 0x80 and above do not, so code-page text
    // is kept.
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

// Bytes outside A-Z, including all UTF-8 and code-page bytes, pass through unchanged.
std::string FoldAsciiCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

TIniDocument::TIniDocument(std::string content) : Text(std::move(content)) {
    Parse();
}

std::string_view TIniDocument::LineText(std::size_t index) const {
    return std::string_view(Text).substr(Lines[index].Begin, Lines[index].End - Lines[index].Begin);
}

std::string_view TIniDocument::SpanText(TSpan span) const {
    return std::string_view(Text).substr(span.Begin, span.Size);
}

TIniDocument::TSpan TIniDocument::SpanOf(std::string_view part) const {
    // The part must point into Text. The span keeps its offset, not its pointer.
    return {static_cast<std::size_t>(part.data() - Text.data()), part.size()};
}

void TIniDocument::Parse() {
    Lines.clear();
    Sections.clear();
    KeysByName.clear();
    std::size_t begin = 0;
    while (begin < Text.size()) {
        const std::size_t lf = Text.find('\n', begin);
        TLine line;
        line.Begin = begin;
        line.Next = lf == std::string::npos ? Text.size() : lf + 1;
        line.End = lf == std::string::npos ? Text.size() : lf;
        // A CR just before the LF belongs to the line end, so CRLF and LF files give the same line
        // text.
        if (line.End > line.Begin && Text[line.End - 1] == '\r')
            --line.End;
        Lines.push_back(line);
        begin = line.Next;
    }
    TSectionKeys* current = nullptr; // the keys of the section being read
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        const std::string_view text = Trim(LineText(i));
        if (text.empty() || text.front() == ';')
            continue;
        if (text.front() == '[' && text.back() == ']' && text.size() >= 2) {
            TSection section;
            section.Name = FoldAsciiCase(Trim(text.substr(1, text.size() - 2)));
            section.Header = i;
            section.LastKey = i;
            // Same-named sections share one TSectionKeys. Pointers into an unordered_map stay
            // valid when later insertions rehash it, so current stays usable.
            current = &KeysByName[section.Name];
            Sections.push_back(std::move(section));
            continue;
        }
        const std::size_t equals = text.find('=');
        // Lines before the first header and lines without "=" are skipped. current is non-null
        // whenever Sections is non-empty.
        if (Sections.empty() || equals == std::string_view::npos)
            continue;
        const std::string_view key = Trim(text.substr(0, equals));
        const std::string_view value = Trim(text.substr(equals + 1));
        // emplace keeps a repeated key's first value, and only a first occurrence enters KeyOrder,
        // with its original spelling.
        if (current->Values.emplace(FoldAsciiCase(key), SpanOf(value)).second)
            current->KeyOrder.push_back(SpanOf(key));
        // LastKey moves even for a repeated key, so ReplaceSection drops repeats too.
        Sections.back().LastKey = i;
    }
}

const TIniDocument::TSectionKeys* TIniDocument::FindKeys(std::string_view section) const {
    const auto found = KeysByName.find(FoldAsciiCase(section));
    return found == KeysByName.end() ? nullptr : &found->second;
}

std::optional<std::string_view> TIniDocument::Value(std::string_view section,
                                                    std::string_view key) const {
    const TSectionKeys* keys = FindKeys(section);
    if (!keys)
        return std::nullopt;
    const auto found = keys->Values.find(FoldAsciiCase(key));
    if (found == keys->Values.end())
        return std::nullopt;
    return SpanText(found->second);
}

std::vector<std::string_view> TIniDocument::Keys(std::string_view section) const {
    std::vector<std::string_view> keys;
    if (const TSectionKeys* found = FindKeys(section))
        for (const TSpan span : found->KeyOrder)
            keys.push_back(SpanText(span));
    return keys;
}

std::string_view TIniDocument::LineEnding() const {
    const std::size_t lf = Text.find('\n');
    if (lf == std::string::npos)
        return "\r\n"; // a new file gets the encoder's own line ends
    // The first line end decides the style used for every new line.
    return lf > 0 && Text[lf - 1] == '\r' ? "\r\n" : "\n";
}

void TIniDocument::ReplaceSection(std::string_view section, const TKeyValues& keys) {
    const std::string_view eol = LineEnding();
    std::string body;
    for (const auto& [key, value] : keys) {
        body += key;
        body += '=';
        body += value;
        body += eol;
    }

    const std::string folded = FoldAsciiCase(section);
    // Each section of the name is dropped from its header through its last key. For [A] x=1 ;c [B]
    // y=2 [a] z=3, replacing a with q=4 gives [A] q=4 ;c [B] y=2.
    std::vector<bool> dropped(Lines.size(), false);
    const TSection* first = nullptr;
    for (const TSection& s : Sections) {
        if (s.Name != folded)
            continue;
        if (!first)
            first = &s;
        for (std::size_t i = s.Header; i <= s.LastKey; ++i)
            dropped[i] = true;
    }

    std::string out;
    out.reserve(Text.size() + body.size());
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        // Only the first occurrence is written back, keeping its header's original spelling,
        // followed by the new keys.
        if (first && i == first->Header) {
            // The header line as it stood, with a line end even at the end of the file (where
            // a lone CR ends no line).
            const bool endsInLf = Lines[i].Next > Lines[i].End && Text[Lines[i].Next - 1] == '\n';
            out.append(Text, Lines[i].Begin, Lines[i].End - Lines[i].Begin);
            out += endsInLf ? Text.substr(Lines[i].End, Lines[i].Next - Lines[i].End)
                            : std::string(eol);
            out += body;
        } else if (!dropped[i]) {
            out.append(Text, Lines[i].Begin, Lines[i].Next - Lines[i].Begin);
        }
    }
    // A new section is appended under the name as given, not folded. A line end is first added to
    // an unterminated last line.
    if (!first) {
        if (!out.empty() && out.back() != '\n')
            out += eol;
        out += '[';
        out += section;
        out += ']';
        out += eol;
        out += body;
    }
    Text = std::move(out);
    // Lines, Sections and spans still describe the old Text, so they must be rebuilt. Any view
    // from Value or Keys is invalid after this call.
    Parse();
}

TIniLoadResult LoadIniFile(const std::string& path) {
    namespace fs = std::filesystem;
    TIniLoadResult result;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        result.Ok = true;
        return result;
    }
    if (status.type() == fs::file_type::directory) {
        result.Error = std::strerror(EISDIR);
        return result;
    }
    // errno is cleared so that a stale value is not reported as the cause of an open failure.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.Error = std::strerror(errno ? errno : EACCES);
        return result;
    }
    std::string content;
    std::array<char, 64 * 1024> buffer{};
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        content.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        // The size is checked after each append, so up to one 64 KiB chunk past the limit is read
        // before the refusal.
        if (content.size() > MaxIniFileSize) {
            result.Error = "The file is larger than an INI file can be (64 MB).";
            return result;
        }
    }
    if (in.bad()) {
        result.Error = std::strerror(errno ? errno : EIO);
        return result;
    }
    result.Document = TIniDocument(std::move(content));
    result.Ok = true;
    return result;
}

namespace {
// Windows-1252 at 0x80..0x9F; the five undefined bytes map to the C1 controls, as Windows does.
constexpr std::array<char32_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Empty text counts as valid. The loop stops at the first sequence DecodeUtf8Strict rejects.
bool IsValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (!DecodeUtf8Strict(text, pos))
            return false;
    return true;
}

std::u32string FoldedCodePoints(std::string_view utf8) {
    std::u32string folded;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto cp = DecodeUtf8Strict(utf8, pos);
        // A stray byte stands for itself, apart from every character.
        folded += cp ? FoldCase(*cp) : 0x110000 + static_cast<unsigned char>(utf8[pos++]);
    }
    return folded;
}
} // namespace

std::string DecodeNameForDisplay(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x80 and from 0xA0 up become the code point of the same value. Only
        // 0x80..0x9F go through the table.
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? Cp1252High[byte - 0x80] : byte);
    }
    return out;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    // Invalid bytes compare by value, so two names with stray bytes match only when those bytes
    // are identical.
    return FoldedCodePoints(a) == FoldedCodePoints(b);
}

} // namespace pellavo
