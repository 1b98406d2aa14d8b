#include "core/formats/IniDocument.h"

#include "core/text/Utf8Text.h"
#include "core/text/WhiteSpace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace pellavo {

std::string FoldAsciiCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

TIniDocument::TIniDocument(std::string content) : Text(std::move(content)) {}

namespace {
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// One line of the text: [Begin, End) without its line end, Next where the following begins.
struct TLineSpan {
    std::size_t Begin = 0, End = 0, Next = 0;
};

// Splits a text into lines ending at LF, CR LF or a lone CR (as the classic Mac OS wrote them).
// The next LF is remembered, so that a file of lone CRs is still read in one pass.
class TLineReader {
public:
    explicit TLineReader(const std::string& text) : Text(text) {}

    TLineSpan LineAt(std::size_t begin) {
        if (!LfKnown || NextLf < begin) {
            NextLf = Find('\n', begin, Text.size());
            LfKnown = true;
        }
        TLineSpan line;
        line.Begin = begin;
        line.End = Find('\r', begin, NextLf);
        if (line.End == Text.size())
            line.Next = line.End;
        else // past the LF, the CR LF pair or the lone CR
            line.Next = line.End + 1 == NextLf && NextLf < Text.size() ? NextLf + 1 : line.End + 1;
        return line;
    }

private:
    const std::string& Text;
    std::size_t NextLf = 0;
    bool LfKnown = false;

    // The first `c` in [from, to), else `to`.
    std::size_t Find(char c, std::size_t from, std::size_t to) const {
        const void* found = std::memchr(Text.data() + from, c, to - from);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - Text.data()) : to;
    }
};

// The section name of a header line ("[Name]", optionally followed by a "; comment"), trimmed;
// nothing for any other line. `text` is the trimmed line.
std::optional<std::string_view> HeaderName(std::string_view text) {
    if (text.size() < 2 || text.front() != '[')
        return std::nullopt;
    for (std::size_t close = text.find(']'); close != std::string_view::npos;
         close = text.find(']', close + 1)) {
        const std::string_view rest = TrimSpaceOrBelow(text.substr(close + 1));
        if (rest.empty() || rest.front() == ';')
            return TrimSpaceOrBelow(text.substr(1, close - 1));
    }
    return std::nullopt;
}

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

std::uint32_t FoldedHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 1099511628211ull;
    // FNV's low bits hardly mix (the lowest is the parity of the bytes' lowest); the table
    // takes its slot from them, so every bit is mixed into them first.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return static_cast<std::uint32_t>(hash);
}
} // namespace

bool TIniDocument::HasByteOrderMark() const {
    return std::string_view(Text).substr(0, ByteOrderMark.size()) == ByteOrderMark;
}

std::string_view TIniDocument::KeyText(const TKey& key) const {
    return std::string_view(Text).substr(key.KeyBegin, key.KeySize);
}

std::string_view TIniDocument::ValueText(const TKey& key) const {
    return std::string_view(Text).substr(key.ValueBegin, key.ValueSize);
}

std::size_t TIniDocument::FindSlot(const TSectionIndex& index, std::string_view key,
                                   std::uint32_t hash) const {
    const std::size_t mask = index.Slots.size() - 1;
    std::size_t slot = hash & mask;
    for (; index.Slots[slot].Key != 0; slot = (slot + 1) & mask)
        if (index.Slots[slot].Hash == hash &&
            SameIgnoringAsciiCase(KeyText(index.Keys[index.Slots[slot].Key - 1]), key))
            break;
    return slot;
}

void TIniDocument::AddKey(TSectionIndex& index, const TKey& key) const {
    const std::uint32_t hash = FoldedHash(KeyText(key));
    const std::size_t slot = FindSlot(index, KeyText(key), hash);
    if (index.Slots[slot].Key != 0)
        return; // a later occurrence of a key does not count
    index.Keys.push_back(key);
    index.Slots[slot] = {hash, static_cast<std::uint32_t>(index.Keys.size())};
}

void TIniDocument::ScanSection(
    std::string_view section, const std::function<void(const TOccurrence&)>& header,
    const std::function<void(std::string_view key, std::string_view value, std::size_t next)>& key)
    const {
    bool inSection = false;
    TLineReader lines(Text);
    for (std::size_t begin = 0; begin < Text.size();) {
        const TLineSpan line = lines.LineAt(begin);
        begin = line.Next;
        std::size_t first =
            line.Begin == 0 && HasByteOrderMark() ? ByteOrderMark.size() : line.Begin;
        while (first < line.End && IsSpaceOrBelow(Text[first]))
            ++first;
        // Lines of other sections are skipped at their first character.
        if (first == line.End || Text[first] == ';' || (!inSection && Text[first] != '['))
            continue;
        const std::string_view text =
            TrimSpaceOrBelow(std::string_view(Text).substr(first, line.End - first));
        if (const auto name = HeaderName(text)) {
            inSection = SameIgnoringAsciiCase(*name, section);
            if (inSection)
                header({line.Begin, line.End, line.Next, line.Next});
            continue;
        }
        const std::size_t equals = text.find('=');
        if (inSection && equals != std::string_view::npos)
            key(TrimSpaceOrBelow(text.substr(0, equals)), TrimSpaceOrBelow(text.substr(equals + 1)),
                line.Next);
    }
}

TIniDocument::TSectionIndex TIniDocument::BuildIndex(std::string_view section) const {
    TSectionIndex index;
    if (Text.size() > std::numeric_limits<std::uint32_t>::max())
        return index; // beyond any file that loads
    // Counted first, so that the index is made at its size once, never grown and moved.
    std::size_t keyLines = 0;
    ScanSection(
        section, [](const TOccurrence&) {},
        [&keyLines](std::string_view, std::string_view, std::size_t) { ++keyLines; });
    std::size_t slots = 16;
    while (slots < 2 * keyLines)
        slots *= 2;
    index.Slots.resize(slots);
    index.Keys.reserve(keyLines);
    const auto offset = [this](std::string_view part) {
        return static_cast<std::uint32_t>(part.data() - Text.data());
    };
    ScanSection(
        section, [&index](const TOccurrence& header) { index.Occurrences.push_back(header); },
        [&](std::string_view key, std::string_view value, std::size_t next) {
            AddKey(index, {offset(key), static_cast<std::uint32_t>(key.size()), offset(value),
                           static_cast<std::uint32_t>(value.size())});
            index.Occurrences.back().End = next;
        });
    return index;
}

const TIniDocument::TSectionIndex& TIniDocument::IndexOf(std::string_view section) const {
    for (const auto& [name, index] : Indexes)
        if (SameIgnoringAsciiCase(name, section))
            return index;
    Indexes.emplace_back(std::string(section), BuildIndex(section));
    return Indexes.back().second;
}

std::optional<std::string_view> TIniDocument::Value(std::string_view section,
                                                    std::string_view key) const {
    const TSectionIndex& index = IndexOf(section);
    if (index.Keys.empty())
        return std::nullopt;
    const TSlot& slot = index.Slots[FindSlot(index, key, FoldedHash(key))];
    if (slot.Key == 0)
        return std::nullopt;
    return ValueText(index.Keys[slot.Key - 1]);
}

void TIniDocument::ForEachKey(
    std::string_view section,
    const std::function<void(std::string_view key, std::string_view value)>& visit) const {
    for (const TKey& key : IndexOf(section).Keys)
        visit(KeyText(key), ValueText(key));
}

std::vector<std::string_view> TIniDocument::Keys(std::string_view section) const {
    std::vector<std::string_view> keys;
    ForEachKey(section, [&keys](std::string_view key, std::string_view) { keys.push_back(key); });
    return keys;
}

std::string_view TIniDocument::LineEnding() const {
    const std::size_t end = Text.find_first_of("\r\n");
    if (end == std::string::npos)
        return "\r\n"; // a new file gets the encoder's own line ends
    if (Text[end] == '\n')
        return "\n";
    return end + 1 < Text.size() && Text[end + 1] == '\n' ? "\r\n" : "\r";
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

    const std::vector<TOccurrence> occurrences = IndexOf(section).Occurrences;
    std::string out;
    out.reserve(Text.size() + body.size() + section.size() + 4);
    if (occurrences.empty()) {
        out = Text;
        if (!out.empty() && out.back() != '\n' && out.back() != '\r')
            out += eol;
        out += '[';
        out += section;
        out += ']';
        out += eol;
        out += body;
    } else {
        const TOccurrence& first = occurrences.front();
        out.append(Text, 0, first.HeaderEnd);
        // The header's line end as it stood; the file's own where it ends the file without one.
        const bool ended = first.HeaderNext > first.HeaderEnd;
        out += ended ? std::string_view(Text).substr(first.HeaderEnd,
                                                     first.HeaderNext - first.HeaderEnd)
                     : eol;
        out += body;
        std::size_t kept = first.End;
        for (std::size_t i = 1; i < occurrences.size(); ++i) {
            out.append(Text, kept, occurrences[i].HeaderBegin - kept);
            kept = occurrences[i].End;
        }
        out.append(Text, kept, std::string::npos);
    }
    Text = std::move(out);
    Indexes.clear();
}

TIniLoadResult LoadIniFile(const std::string& path) {
    TIniLoadResult result;
    TFileReadResult file = ReadRegularFile(path, MaxIniFileSize, TOverCap::Refuse,
                                           "The file is larger than an INI file can be (64 MB).");
    if (!file.Ok) {
        // A missing file is an empty one, which a write then creates.
        result.Ok = file.Missing;
        result.Error = file.Missing ? std::string() : file.Error;
        return result;
    }
    result.Document = TIniDocument(std::move(file.Data));
    result.Identity = file.Identity;
    result.Ok = true;
    return result;
}

namespace {
// Windows-1252 at 0x80..0x9F; the five undefined bytes map to the C1 controls, as Windows does.
constexpr std::array<char32_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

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
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? Cp1252High[byte - 0x80] : byte);
    }
    return out;
}

std::optional<unsigned char> Cp1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    const auto found = std::find(Cp1252High.begin(), Cp1252High.end(), c);
    if (found == Cp1252High.end())
        return std::nullopt;
    return static_cast<unsigned char>(0x80 + (found - Cp1252High.begin()));
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return FoldedCodePoints(a) == FoldedCodePoints(b);
}

} // namespace pellavo
