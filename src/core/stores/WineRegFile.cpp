/*
 * Holds a Wine registry text file in memory, indexes its key sections and edits them in place.
 * Parse checks the header line, and Index maps each folded key path to the byte range of its
 * section. Reads parse the value lines of one section on demand. Every change becomes a list of
 * byte-range TEdits that Apply splices into Content before re-indexing the file. For that reason,
 * section pointers and offsets taken before an Apply are no longer valid after it. New keys and
 * values go where Wine's order puts them, and touched keys get fresh time stamps.
 */
#include "core/stores/WineRegFile.h"

#include "core/text/NumberParse.h"

#include "core/stores/RegistryPaths.h"
#include "core/text/Utf16Text.h"
#include "core/text/Utf8Text.h"

#include <algorithm>
#include <cstdio>

namespace pellavo {

const char* const WineRegistryHeader = "WINE REGISTRY Version 2";

namespace {

// Seconds from 1601-01-01 (FILETIME's epoch) to 1970-01-01, in 100 ns ticks.
constexpr std::uint64_t FileTimeEpochOffset = 116444736000000000ULL;

// Hex lines end after the comma that takes them past this column.
constexpr std::size_t HexLineWidth = 76;

bool IsHexDigit(char16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsOctalDigit(char16_t c) {
    return c >= '0' && c <= '7';
}

// Lowercase hex, zero-padded to `width` digits; width 0 gives no padding. For example, Hex(0xE9,
// 4) gives "00e9" and Hex(0xE9) gives "e9".
std::string Hex(std::uint64_t value, int width = 0) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llx", width, static_cast<unsigned long long>(value));
    return buffer;
}

// A UTF-16 unit folded as a code point (ASCII here, without a call: names are mostly ASCII); a
// surrogate stays.
char16_t FoldUnit(char16_t c) {
    // ASCII letters are folded inline, without a FoldCase call.
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 0x20) : c;
    // Surrogate halves are left as they are, so a pair is never changed one unit at a time.
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    return static_cast<char16_t>(FoldCase(c));
}

std::u16string Fold(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded)
        c = FoldUnit(c);
    return folded;
}

// Wine's order of names: by folded code units, a shorter name before its continuations.
bool NameLess(std::u16string_view a, std::u16string_view b) {
    // Compares units as given. ValueInsertOffset passes names that are folded on both sides.
    return a < b;
}

// Wine's order of keys: depth first, siblings by name.
bool KeyLess(const std::u16string& a, const std::u16string& b) {
    // A backslash ranks before any other unit at the first difference, so a key's subkeys come
    // before its later siblings. For example, "a\x" sorts before "a-b", because they differ at
    // index 1 and the backslash wins. A key with a shared prefix sorts before its longer
    // continuations: "a" comes before "a\b".
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i])
            continue;
        if (a[i] == u'\\')
            return true;
        if (b[i] == u'\\')
            return false;
        return a[i] < b[i];
    }
    return a.size() < b.size();
}

// LineEnd gives the index of the line's '\n', or the text's size when there is none. NextLine
// gives the index just past that '\n'.
std::size_t LineEnd(const std::string& text, std::size_t pos) {
    const std::size_t end = text.find('\n', pos);
    return end == std::string::npos ? text.size() : end;
}

std::size_t NextLine(const std::string& text, std::size_t pos) {
    const std::size_t end = text.find('\n', pos);
    return end == std::string::npos ? text.size() : end + 1;
}

// Writes UTF-16 little-endian bytes. With `terminate`, a zero unit is added, so "ab" becomes 61 00
// 62 00 00 00.
std::string DataFromUnits(std::u16string_view units, bool terminate) {
    std::string data;
    data.reserve(units.size() * 2 + 2);
    for (char16_t c : units) {
        data += static_cast<char>(c & 0xFF);
        data += static_cast<char>(c >> 8);
    }
    if (terminate)
        data.append(2, '\0');
    return data;
}

// The text of string data, when it is text as Wine writes it: whole units, terminated.
std::optional<std::u16string> UnitsFromData(std::string_view data) {
    // An odd size, or less than one unit, cannot be whole UTF-16 units.
    if (data.size() < 2 || data.size() % 2 != 0)
        return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                       static_cast<unsigned char>(data[i + 1]) << 8);
    // Only the last unit must be the terminator, and only it is removed. Zero units inside, such
    // as multi-string separators, stay in the text.
    if (units.back() != 0)
        return std::nullopt;
    units.pop_back();
    return units;
}

bool IsStringType(std::uint32_t type) {
    return type == RegType::String || type == RegType::ExpandString || type == RegType::MultiString;
}

// Reads hex bytes "xx,xx,\<LF>  xx" up to the end of the value; `pos` ends after its last line.
bool ParseHexBytes(const std::string& text, std::size_t& pos, std::string& bytes) {
    while (pos < text.size()) {
        const char c = text[pos];
        // Spaces, tabs, commas and CRs only separate bytes, so "0a,0b" and "0a, 0b" give the same
        // data.
        if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
            ++pos;
        } else if (c == '\\') {
            // A continuation: the value goes on after the line feed. As for Wine's loader, the
            // value is broken when no line follows; otherwise a line added after it would
            // become part of it.
            pos = NextLine(text, pos);
            if (pos >= text.size())
                return false;
        } else if (c == '\n') {
            ++pos;
            return true;
        } else {
            // A single digit makes a byte: "a," gives 0x0a. A second digit is taken when present:
            // "1f" gives 0x1f.
            const int high = HexDigitValue(c);
            if (high < 0)
                return false;
            int value = high;
            ++pos;
            if (pos < text.size() && HexDigitValue(text[pos]) >= 0)
                value = value * 16 + HexDigitValue(text[pos++]);
            bytes += static_cast<char>(value);
        }
    }
    // Text that ends without a line feed still ends the value normally.
    return true;
}

// Parses one value whose line begins at `pos`; `end` is set after its last line.
std::optional<TWineValueRecord> ParseValue(const std::string& text, std::size_t pos,
                                           std::size_t& end) {
    TWineValueRecord record;
    record.Begin = pos;
    // `end` starts at the next line, and the hex forms move it past their continuation lines.
    end = NextLine(text, pos);
    std::u16string name;
    // '@' is the default value, whose name stays empty.
    if (text[pos] == '@') {
        ++pos;
    } else {
        // Skips the opening quote of the name.
        ++pos;
        name = UnescapeWineText(text, pos, '"');
        if (pos >= text.size() || text[pos] != '"')
            return std::nullopt;
        ++pos;
    }
    if (pos >= text.size() || text[pos] != '=')
        return std::nullopt;
    ++pos;
    record.Name = Utf16ToUtf8(name);
    const std::string_view rest(text.data() + pos, text.size() - pos);
    auto startsWith = [&](std::string_view prefix) {
        return rest.substr(0, prefix.size()) == prefix;
    };

    // A quoted text without a prefix has type REG_SZ.
    std::uint32_t type = RegType::String;
    if (startsWith("str(") || startsWith("hex(")) {
        // Looked for on this line only: a search through the rest of the file for every such
        // line would make a large file take quadratic time.
        const std::size_t close = std::string_view(text.data(), LineEnd(text, pos)).find(')', pos);
        if (close == std::string_view::npos)
            return std::nullopt;
        // Rejects empty parentheses, more than eight type digits, and a ')' not followed by ':'.
        // For example, in "str(2):" close is pos+5, which gives type 2.
        if (close == pos + 4 || close > pos + 12 || close + 1 >= text.size() ||
            text[close + 1] != ':')
            return std::nullopt;
        type = 0;
        for (std::size_t i = pos + 4; i < close; ++i) {
            if (HexDigitValue(text[i]) < 0)
                return std::nullopt;
            type = type * 16 + static_cast<std::uint32_t>(HexDigitValue(text[i]));
        }
        const bool isHex = startsWith("hex(");
        // Steps past "):".
        pos = close + 2;
        // For "str(n):" the quoted text is read below with type n.
        if (isHex) {
            record.Value.Type = type;
            if (!ParseHexBytes(text, pos, record.Value.Data))
                return std::nullopt;
            end = pos;
            record.End = end;
            return record;
        }
    } else if (startsWith("hex:")) {
        // Plain "hex:" data has type Binary.
        pos += 4;
        record.Value.Type = RegType::Binary;
        if (!ParseHexBytes(text, pos, record.Value.Data))
            return std::nullopt;
        end = pos;
        record.End = end;
        return record;
    } else if (startsWith("dword:")) {
        // Reads at most eight hex digits. "dword:00000102" gives 0x102, which is stored
        // little-endian as 02 01 00 00.
        pos += 6;
        std::uint32_t number = 0;
        int digits = 0;
        for (; pos < text.size() && digits < 8 && HexDigitValue(text[pos]) >= 0; ++pos, ++digits)
            number = number * 16 + static_cast<std::uint32_t>(HexDigitValue(text[pos]));
        if (digits == 0)
            return std::nullopt;
        record.Value.Type = RegType::Dword;
        for (int i = 0; i < 4; ++i)
            record.Value.Data += static_cast<char>((number >> (8 * i)) & 0xFF);
        // `end` stays at the next line, so anything after the digits is ignored.
        record.End = end;
        return record;
    }
    if (pos >= text.size() || text[pos] != '"')
        return std::nullopt;
    ++pos;
    const std::u16string units = UnescapeWineText(text, pos, '"');
    record.Value.Type = type;
    // Stored with a terminating zero unit, like the strings Wine writes.
    record.Value.Data = DataFromUnits(units, true);
    record.End = end;
    return record;
}

std::u16string FoldedName(std::string_view name) {
    return Fold(Utf8ToUtf16(name));
}

// An empty name is written as '@', the default value.
std::string WrittenName(std::string_view name) {
    if (name.empty())
        return "@";
    return "\"" + EscapeWineText(Utf8ToUtf16(name), '"') + "\"";
}

} // namespace

// ---- text pieces -------------------------------------------------------------------------

std::u16string FoldedKeyPath(std::u16string_view path) {
    // Splits the path at backslashes, drops empty segments and folds every unit. For example,
    // "\Soft\\Ware\" becomes "soft\ware", the same key FoldPlainKeyPath builds for plain paths.
    std::u16string key;
    key.reserve(path.size());
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t stop = path.find(u'\\', start);
        if (stop == std::u16string_view::npos)
            stop = path.size();
        if (stop > start) {
            if (!key.empty())
                key += u'\\';
            for (std::size_t i = start; i < stop; ++i)
                key += FoldUnit(path[i]);
        }
        start = stop + 1;
    }
    return key;
}

std::string EscapeWineText(std::u16string_view text, char delimiter) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Tells the character after `c`; a following hex digit makes a non-ASCII escape take four
        // digits.
        const bool nextIsHex = i + 1 < text.size() && IsHexDigit(text[i + 1]);
        if (c > 127) {
            // Four digits when a hex digit follows, so the reader knows where the number ends.
            out += "\\x" + Hex(c, nextIsHex ? 4 : 0);
        } else if (c < 32) {
            // A control code whose table slot holds a letter gets that letter escape. Codes with a
            // '.' slot are written as three octal digits.
            const char* letters = "0......abtnvfr.............e....";
            const bool nextIsOctal = i + 1 < text.size() && IsOctalDigit(text[i + 1]);
            // When `c` is 0 and an octal digit follows, the short form would let the reader take
            // that digit into the number, which reads up to three octal digits. The three-digit
            // form ends it cleanly.
            if (letters[c] != '.' && !(c == 0 && nextIsOctal)) {
                out += '\\';
                out += letters[c];
            } else {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned>(c));
                out += buffer;
            }
        } else if (c == '\\' || c == static_cast<char16_t>(delimiter) ||
                   (delimiter == ']' && c == '[')) {
            // Backslashes and the delimiter are escaped. With ']' as the delimiter, for key paths,
            // '[' is escaped as well.
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reads up to the delimiter or the line end and leaves `pos` on it, so the caller checks which one
// stopped it.
std::u16string UnescapeWineText(std::string_view text, std::size_t& pos, char delimiter) {
    std::u16string out;
    while (pos < text.size() && text[pos] != delimiter && text[pos] != '\n') {
        const char c = text[pos];
        // A backslash before the line end escapes nothing: the text ends with the line.
        if (c != '\\' || pos + 1 >= text.size() || text[pos + 1] == '\n') {
            if (static_cast<unsigned char>(c) < 0x80) {
                out += static_cast<char16_t>(c);
                ++pos;
            } else {
                // Raw UTF-8, which Wine's reader takes too, decoded leniently.
                AppendUtf16(out, DecodeUtf8Lenient(text, pos));
            }
            continue;
        }
        // The character after the backslash selects the escape.
        const char e = text[++pos];
        ++pos;
        switch (e) {
        case 'a':
            out += u'\a';
            break;
        case 'b':
            out += u'\b';
            break;
        case 'e':
            out += char16_t(27);
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'v':
            out += u'\v';
            break;
        // Reads up to four hex digits. A "\x" with no digit after it stands for 'x'.
        case 'x': {
            unsigned value = 0;
            int digits = 0;
            for (; digits < 4 && pos < text.size() && HexDigitValue(text[pos]) >= 0; ++digits)
                value = value * 16 + static_cast<unsigned>(HexDigitValue(text[pos++]));
            out += digits ? static_cast<char16_t>(value) : u'x';
            break;
        }
        default:
            // Reads one to three octal digits, so "\12" gives unit 10.
            if (e >= '0' && e <= '7') {
                unsigned value = static_cast<unsigned>(e - '0');
                for (int digits = 1; digits < 3 && pos < text.size() && IsOctalDigit(text[pos]);
                     ++digits)
                    value = value * 8 + static_cast<unsigned>(text[pos++] - '0');
                out += static_cast<char16_t>(value);
            } else if (static_cast<unsigned char>(e) >= 0x80) {
                // A backslash before a multi-byte UTF-8 character is dropped, and the character is
                // decoded from its first byte.
                --pos;
                AppendUtf16(out, DecodeUtf8Lenient(text, pos));
            } else {
                // Any other escaped character stands for itself: "\"" gives '"'.
                out += static_cast<char16_t>(e);
            }
        }
    }
    return out;
}

// The ticks are UnixSeconds * 10^7 + Ticks + the epoch offset, written in hex without padding.
std::string FormatWineTimeLine(TWineTime now) {
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(now.UnixSeconds) * 10000000ULL + now.Ticks + FileTimeEpochOffset;
    return "#time=" + Hex(ticks) + "\n";
}

// The key line "[path] seconds" is followed by its #time line. The path is escaped with ']' as the
// delimiter.
std::string FormatWineKeyLines(std::string_view path, TWineTime now) {
    return "[" + EscapeWineText(Utf8ToUtf16(path), ']') + "] " + std::to_string(now.UnixSeconds) +
           "\n" + FormatWineTimeLine(now);
}

// String types are written as quoted text only when their data is whole, terminated units. REG_SZ
// has no prefix, while other string types get "str(n):"; data that fails the check falls through
// to hex(n).
std::string FormatWineValue(std::string_view writtenName, const TWineValue& value) {
    std::string line(writtenName);
    line += '=';
    if (IsStringType(value.Type)) {
        if (const auto units = UnitsFromData(value.Data)) {
            if (value.Type != RegType::String)
                line += "str(" + Hex(value.Type) + "):";
            line += "\"" + EscapeWineText(*units, '"') + "\"\n";
            return line;
        }
    }
    // A dword is written as text only for exactly four little-endian bytes; any other size goes
    // out as hex(4).
    if (value.Type == RegType::Dword && value.Data.size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = number << 8 | static_cast<unsigned char>(value.Data[i]);
        return line + "dword:" + Hex(number, 8) + "\n";
    }
    line += value.Type == RegType::Binary ? "hex:" : "hex(" + Hex(value.Type) + "):";
    // The column counts from the start of the line, name included, so where lines break depends on
    // the name's length.
    std::size_t column = line.size();
    static const char* digits = "0123456789abcdef";
    for (std::size_t i = 0; i < value.Data.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value.Data[i]);
        line += digits[byte >> 4];
        line += digits[byte & 15];
        column += 2;
        if (i + 1 == value.Data.size())
            break;
        line += ',';
        // Once a comma takes the line past column 76, the line continues with a backslash, a line
        // feed and a two-space indent, and the column restarts at 2.
        if (++column > HexLineWidth) {
            line += "\\\n  ";
            column = 2;
        }
    }
    return line + "\n";
}

// ---- the file ----------------------------------------------------------------------------

TWineParseResult TWineRegFile::Parse(std::string text) {
    // The header must be the whole first line, followed by LF, CR or the end of the text.
    const std::string_view header(WineRegistryHeader);
    if (text.compare(0, header.size(), header) != 0 ||
        (text.size() > header.size() && text[header.size()] != '\n' && text[header.size()] != '\r'))
        return {std::nullopt, "not a Wine registry file"};
    TWineRegFile file;
    file.Content = std::move(text);
    // Must run before any lookup; every query relies on the index.
    file.Index();
    return {std::move(file), {}};
}

namespace {
// The folded key of a key line's path read straight from the file, for the usual plain ASCII
// path; false, leaving the general way to it, at any other escape or character.
bool FoldPlainKeyPath(const std::string& text, std::size_t& pos, std::u16string& key) {
    // A doubled backslash in the file is one escaped backslash, which is the path separator.
    // Separators collapse, and a leading or trailing one adds nothing, as in FoldedKeyPath. On
    // success `pos` is left on the ']'.
    key.clear();
    for (std::size_t at = pos; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ']') {
            if (!key.empty() && key.back() == u'\\')
                key.pop_back();
            pos = at;
            return true;
        }
        if (c == '\\') {
            // A single backslash starts some other escape, which only UnescapeWineText reads.
            if (at + 1 >= text.size() || text[at + 1] != '\\')
                return false;
            if (!key.empty() && key.back() != u'\\')
                key += u'\\';
            ++at;
        } else if (c == '\n' || static_cast<unsigned char>(c) >= 0x80) {
            return false;
        } else {
            key +=
                (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 0x20) : static_cast<char16_t>(c);
        }
    }
    // Without a ']' on the line, the general way decides whether this is a key line.
    return false;
}
} // namespace

// Key lines are found only after a line feed. The header check in Parse keeps offset 0 from being
// one.
void TWineRegFile::Index() {
    Sections.clear();
    SectionByKey.clear();
    // About one key per few hundred bytes in the files Wine writes.
    SectionByKey.reserve(Content.size() / 256);
    const std::string& text = Content;
    std::size_t pos = 0;
    while ((pos = text.find("\n[", pos)) != std::string::npos) {
        TSection section;
        section.Begin = pos + 1;
        std::size_t cursor = section.Begin + 1;
        // The general way reads from the same '[' again.
        if (!FoldPlainKeyPath(text, cursor, section.Key)) {
            cursor = section.Begin + 1;
            section.Key = FoldedKeyPath(UnescapeWineText(text, cursor, ']'));
        }
        section.BodyBegin = NextLine(text, section.Begin);
        // Moves the search to the line feed that ends the key line, so it resumes at the next
        // line.
        pos = section.BodyBegin - 1;
        if (cursor >= text.size() || text[cursor] != ']')
            continue; // not a key line Wine would load
        section.PathEnd = cursor;
        // The previous section runs up to this key line, blank lines included. A skipped,
        // unloadable key line therefore stays inside the range of the key before it.
        if (!Sections.empty())
            Sections.back().End = section.Begin;
        // A key listed twice: Wine merges them; lookups take the first.
        SectionByKey.emplace(section.Key, Sections.size());
        Sections.push_back(std::move(section));
    }
    // The last section runs to the end of the text.
    if (!Sections.empty())
        Sections.back().End = text.size();
}

// The returned pointer points into Sections, which the next Apply rebuilds.
const TWineRegFile::TSection* TWineRegFile::FindSection(const std::u16string& key) const {
    const auto found = SectionByKey.find(key);
    return found == SectionByKey.end() ? nullptr : &Sections[found->second];
}

// A path that folds to nothing, such as "" or "\", names no key.
bool TWineRegFile::KeyExists(std::string_view path) const {
    const std::u16string key = FoldedKeyPath(Utf8ToUtf16(path));
    if (key.empty())
        return false;
    if (SectionByKey.count(key) != 0)
        return true;
    // Implied by a key below it. One pass over the keys: asked a few times per store choice,
    // this is cheaper than an index of every ancestor, which a deep key would make huge.
    const std::u16string below = key + u'\\';
    return std::any_of(Sections.begin(), Sections.end(), [&](const TSection& section) {
        return section.Key.size() > below.size() &&
               section.Key.compare(0, below.size(), below) == 0;
    });
}

// Only lines starting with '"' or '@' are values. Comment lines such as "#time=" and unparsable
// value lines are skipped.
std::vector<TWineValueRecord> TWineRegFile::Values(std::string_view path) const {
    std::vector<TWineValueRecord> records;
    const TSection* section = FindSection(FoldedKeyPath(Utf8ToUtf16(path)));
    if (!section)
        return records;
    std::size_t pos = section->BodyBegin;
    while (pos < section->End) {
        const char first = Content[pos];
        std::size_t end = NextLine(Content, pos);
        if (first == '"' || first == '@') {
            if (auto record = ParseValue(Content, pos, end))
                records.push_back(std::move(*record));
        }
        // ParseValue can move `end` past hex continuation lines. The clamp keeps the scan inside
        // the section.
        pos = std::min(end, section->End);
    }
    return records;
}

std::vector<std::string> TWineRegFile::ValueNames(std::string_view path) const {
    std::vector<std::string> names;
    for (TWineValueRecord& record : Values(path))
        names.push_back(std::move(record.Name));
    return names;
}

// Names compare folded, and the first match wins.
std::optional<TWineValue> TWineRegFile::Value(std::string_view path, std::string_view name) const {
    const std::u16string wanted = FoldedName(name);
    for (TWineValueRecord& record : Values(path))
        if (FoldedName(record.Name) == wanted)
            return std::move(record.Value);
    return std::nullopt;
}

// The edits must not overlap, and their offsets refer to Content as it is before any of them is
// applied.
void TWineRegFile::Apply(std::vector<TEdit> edits) {
    // From the end backwards, so earlier offsets stay valid; of two insertions at one place the
    // one listed first ends up first.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const TEdit& a, const TEdit& b) { return a.Begin < b.Begin; });
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
        Content.replace(edit->Begin, edit->Length, edit->Text);
    // Offsets have moved, so the index is rebuilt.
    Index();
}

// The new key goes before the first existing key that sorts after it by KeyLess. When none does,
// it goes at the end of the text.
std::size_t TWineRegFile::NewSectionOffset(const std::u16string& key) const {
    for (const TSection& section : Sections)
        if (KeyLess(key, section.Key))
            return section.Begin;
    return Content.size();
}

void TWineRegFile::AddSection(std::string_view path, const std::u16string& key, TWineTime now,
                              const std::string& valueLines) {
    const std::size_t offset = NewSectionOffset(key);
    std::string lines = FormatWineKeyLines(path, now) + valueLines;
    // An offset below the size is always the Begin of a section, so the new lines go right before
    // that key line.
    if (offset < Content.size()) {
        // Before another key: its blank line now leads ours, and ours gets one of its own.
        lines += "\n";
    } else {
        // At the end, a blank line is put before the new key line, and a line feed first ends an
        // unterminated last line.
        lines = "\n" + lines;
        if (!Content.empty() && Content.back() != '\n')
            lines = "\n" + lines;
    }
    Apply({{offset, 0, lines}});
}

// Returns false for a path that folds to nothing, and for a key that exists or is implied by a key
// below it.
bool TWineRegFile::CreateKey(std::string_view path, TWineTime now) {
    const std::u16string key = FoldedKeyPath(Utf8ToUtf16(path));
    if (key.empty() || KeyExists(path))
        return false;
    AddSection(path, key, now, {});
    return true;
}

// Replaces everything after the key line's ']' with " <seconds>". The #time line is replaced when
// it is the first body line and inserted otherwise. The two edits never overlap, because the key
// line ends before BodyBegin.
std::vector<TWineRegFile::TEdit> TWineRegFile::TimeEdits(const TSection& section,
                                                         TWineTime now) const {
    std::vector<TEdit> edits;
    const std::size_t stampBegin = section.PathEnd + 1;
    const std::size_t keyLineEnd = LineEnd(Content, section.Begin);
    edits.push_back({stampBegin, keyLineEnd - stampBegin, " " + std::to_string(now.UnixSeconds)});
    const std::string timeLine = FormatWineTimeLine(now);
    if (Content.compare(section.BodyBegin, 6, "#time=") == 0)
        edits.push_back({section.BodyBegin,
                         NextLine(Content, section.BodyBegin) - section.BodyBegin, timeLine});
    else
        edits.push_back({section.BodyBegin, 0, timeLine});
    return edits;
}

std::size_t TWineRegFile::ValueInsertOffset(const TSection& section,
                                            const std::vector<TWineValueRecord>& records,
                                            const std::u16string& foldedName) const {
    // The new value goes before the first value whose folded name sorts after it, otherwise after
    // the last value.
    for (const TWineValueRecord& record : records)
        if (NameLess(foldedName, FoldedName(record.Name)))
            return record.Begin;
    if (!records.empty())
        return records.back().End;
    // No values yet: after the key's own lines ("#time=", "#class=", ...).
    std::size_t pos = section.BodyBegin;
    // With no values yet, comment lines such as "#time=" and "#class=" are skipped.
    while (pos < section.End && Content[pos] == '#')
        pos = NextLine(Content, pos);
    return pos;
}

void TWineRegFile::SetValue(std::string_view path, std::string_view name, const TWineValue& value,
                            TWineTime now) {
    // A key that is missing, as a section of its own, is added together with the value line. A key
    // implied only by a subkey gets its own section here too.
    const std::u16string key = FoldedKeyPath(Utf8ToUtf16(path));
    const TSection* section = FindSection(key);
    if (!section) {
        AddSection(path, key, now, FormatWineValue(WrittenName(name), value));
        return;
    }
    const std::vector<TWineValueRecord> records = Values(path);
    const std::u16string wanted = FoldedName(name);
    const auto same = std::find_if(records.begin(), records.end(), [&](const auto& record) {
        return FoldedName(record.Name) == wanted;
    });
    // An offset is needed only for a new name; replacing a value uses the matched record's range
    // instead.
    const std::size_t offset =
        same == records.end() ? ValueInsertOffset(*section, records, wanted) : 0;
    // After the line feed is added, the recursive call rebuilds its section pointer and records
    // from the new index. That call cannot recurse again, because the text now ends with '\n'.
    if (Content.back() != '\n' && (section->BodyBegin == Content.size() ||
                                   (same == records.end() && offset == Content.size()))) {
        // Something is to be written after the file's last line, which has no line feed: the line
        // gets it first, so that what follows begins a line of its own, as Wine writes it.
        Apply({{Content.size(), 0, "\n"}});
        SetValue(path, name, value, now);
        return;
    }
    // Both replacing and adding a value update the key's time stamps.
    std::vector<TEdit> edits = TimeEdits(*section, now);
    if (same != records.end()) {
        // The stored name keeps its spelling, as the registry keeps it.
        std::string writtenName = "@";
        // The quoted name is copied from the file as it stands, escapes included. The cursor stops
        // on the closing quote, so the substring ends with that quote.
        if (Content[same->Begin] == '"') {
            std::size_t cursor = same->Begin + 1;
            (void)UnescapeWineText(Content, cursor, '"');
            writtenName = Content.substr(same->Begin, cursor + 1 - same->Begin);
        }
        edits.push_back(
            {same->Begin, same->End - same->Begin, FormatWineValue(writtenName, value)});
    } else {
        // When the new value lands at BodyBegin together with an inserted #time line, Apply's
        // stable sort keeps the time line first.
        edits.push_back({offset, 0, FormatWineValue(WrittenName(name), value)});
    }
    Apply(std::move(edits));
}

} // namespace pellavo
