/*
 * Reads and writes the quantiser-matrix entries of an INI document's QuantizeMatrixSection.
 * ReadIniEntries gathers the entries numbered by nonempty Name keys below Count, each with a
 * ReadOnly flag and eight Intra and eight NonIntra row keys. PlanIniWrite reads them and either
 * finds the entry to replace by case-insensitive name or appends one with its name in the file's
 * encoding. ApplyIniWrite stores the pair and rewrites the section through IniSectionKeys, which
 * renumbers entries from 0 without gaps.
 */
#include "core/stores/IniMatrixStore.h"

#include "core/text/NumberParse.h"
#include "core/text/Utf8Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace pellavo {

namespace {
// Values used for missing rows and for pieces of a row that are no number.
constexpr std::uint8_t IntraDefault = 8;
constexpr std::uint8_t NonIntraDefault = 16;

std::string EntryKey(std::string_view prefix, std::size_t k) {
    return std::string(prefix) + std::to_string(k);
}

std::string RowKey(std::string_view prefix, std::size_t k, int row) {
    // Entry 3, row 0 with prefix Intra gives Intra3_0.
    return EntryKey(prefix, k) + "_" + std::to_string(row);
}

std::int32_t IntegerValue(const TIniDocument& document, std::string_view key) {
    const auto value = document.Value(QuantizeMatrixSection, key);
    const auto number = value ? ParseExactNumber(*value) : std::nullopt;
    // A missing key or a value that is no exact number gives 0.
    return number.value_or(0);
}

// The number k of a key "Name"k, or nothing. "Name07" is not the key of entry 7.
std::optional<std::size_t> NameKeyNumber(std::string_view key) {
    // Lengths 5 to 14 allow one to ten digits, so stoull cannot overflow. The prefix matches in
    // any case, so NAME12 gives 12.
    if (key.size() < 5 || key.size() > 14 || FoldAsciiCase(key.substr(0, 4)) != "name")
        return std::nullopt;
    const std::string_view digits = key.substr(4);
    // Leading zeros are refused so that each number has a single key spelling; a lone 0 is
    // allowed.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (digits.size() > 1 && digits.front() == '0'))
        return std::nullopt;
    return std::stoull(std::string(digits));
}

// The numbers k of the non-empty keys "Name"k with k below `count`, ascending. Working from the
// keys present keeps a huge "Count" from costing time.
std::vector<std::size_t> NamedEntryNumbers(const TIniDocument& document, std::int32_t count) {
    std::vector<std::size_t> numbers;
    document.ForEachKey(QuantizeMatrixSection, [&](std::string_view key, std::string_view value) {
        const auto k = value.empty() ? std::nullopt : NameKeyNumber(key);
        if (k && *k < static_cast<std::size_t>(count))
            numbers.push_back(*k);
    });
    // Keys are unique, and so are their numbers. Only the first MaxIniEntries and the one
    // after them, which tells that the list goes on, are put in order.
    if (numbers.size() > MaxIniEntries + 1) {
        // nth_element moves the MaxIniEntries + 1 smallest numbers to the front, so the resize
        // drops only larger ones before sorting.
        std::nth_element(numbers.begin(), numbers.begin() + MaxIniEntries, numbers.end());
        numbers.resize(MaxIniEntries + 1);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// One matrix row: the first eight space-separated pieces; a piece that is no number gives the
// default. Nothing when the line has fewer than eight pieces.
std::optional<std::array<std::uint8_t, 8>> ParseRow(std::string_view line, std::uint8_t fallback) {
    std::array<std::uint8_t, 8> row{};
    std::size_t found = 0;
    std::size_t pos = 0;
    while (found < row.size()) {
        // Only spaces separate pieces, so a tab stays inside a piece and makes it no number.
        // Pieces after the eighth are ignored.
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos)
            return std::nullopt;
        // find gives npos for the last piece, which the min turns into the line's end.
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        const auto number = ParseExactNumber(line.substr(pos, end - pos));
        row[found++] = number ? LowByte(*number) : fallback;
        pos = end;
    }
    return row;
}

// Fills the rows of one matrix; gives the key of a line that could not be read.
std::optional<std::string> ReadMatrix(const TIniDocument& document, std::string_view prefix,
                                      std::size_t k, std::uint8_t fallback, TMatrixPair& pair,
                                      std::size_t offset) {
    for (int row = 0; row < 8; ++row) {
        const std::string key = RowKey(prefix, k, row);
        std::array<std::uint8_t, 8> values{};
        values.fill(fallback);
        // A missing row key keeps all eight fallback values; only a line that is present but short
        // fails.
        if (const auto line = document.Value(QuantizeMatrixSection, key)) {
            const auto parsed = ParseRow(*line, fallback);
            if (!parsed)
                return key;
            values = *parsed;
        }
        // The eight values go from CellIndex(row, 0) onward, so a row's cells are taken as
        // consecutive.
        std::copy(values.begin(), values.end(), pair.begin() + offset + CellIndex(row, 0));
    }
    return std::nullopt;
}

std::string FormatRow(const TMatrixPair& pair, std::size_t offset, int row) {
    std::string line;
    for (int column = 0; column < 8; ++column) {
        if (column > 0)
            line += ' ';
        line += std::to_string(pair[offset + CellIndex(row, column)]);
    }
    return line;
}
} // namespace

std::string IniNameFromValue(std::string_view value) {
    std::string name;
    // In a quoted value, a doubled quote stands for one quote, and without a closing quote the
    // rest of the value is taken; "a""b" gives a"b.
    if (!value.empty() && value.front() == '"') {
        for (std::size_t i = 1; i < value.size(); ++i) {
            if (value[i] != '"') {
                name += value[i];
            } else if (i + 1 < value.size() && value[i + 1] == '"') {
                name += '"';
                ++i;
            } else {
                break; // the closing quote; whatever follows it is not part of the name
            }
        }
    } else {
        name = std::string(value);
    }
    // Only the first $$ is removed, wherever it stands; IniValueFromName puts it at the front of
    // read-only names.
    if (const std::size_t marks = name.find("$$"); marks != std::string::npos)
        name.erase(marks, 2);
    return name;
}

std::string IniValueFromName(const TMatrixEntry& entry) {
    const std::string name = entry.ReadOnly ? "$$" + entry.Name : entry.Name;
    std::string value = "\"";
    for (const char c : name) {
        value += c;
        if (c == '"')
            value += '"';
    }
    return value + "\"";
}

TIniEntriesResult ReadIniEntries(const TIniDocument& document) {
    TIniEntriesResult result;
    const auto countValue = document.Value(QuantizeMatrixSection, "Count");
    // A Count whose value is no number is flagged apart from a missing one. Both then count as 0
    // and give no entries.
    result.CountUnreadable = countValue && !ParseExactNumber(*countValue);
    const std::int32_t count = IntegerValue(document, "Count");
    if (count <= 0)
        return result;
    result.HasCount = true;
    std::vector<std::size_t> numbers = NamedEntryNumbers(document, count);
    // The one number beyond MaxIniEntries that NamedEntryNumbers keeps signals that the list goes
    // on.
    const bool tooMany = numbers.size() > MaxIniEntries;
    numbers.resize(std::min(numbers.size(), MaxIniEntries));
    for (const std::size_t k : numbers) {
        TMatrixEntry entry;
        entry.Name = IniNameFromValue(
            document.Value(QuantizeMatrixSection, EntryKey("Name", k)).value_or(""));
        entry.ReadOnly = IntegerValue(document, EntryKey("ReadOnly", k)) != 0;
        auto badKey = ReadMatrix(document, "Intra", k, IntraDefault, entry.Pair, IntraOffset);
        if (!badKey)
            badKey = ReadMatrix(document, "NonIntra", k, NonIntraDefault, entry.Pair, InterOffset);
        // The first short row stops the read, and Entries then holds only the entries before this
        // one.
        if (badKey) {
            result.Error = "The key \"" + *badKey + "\" of entry " + std::to_string(k) +
                           " holds fewer than eight numbers.";
            return result;
        }
        result.Entries.push_back(std::move(entry));
    }
    // Too many entries still returns the first MaxIniEntries, with this message as Error.
    if (tooMany)
        result.Error = "The list holds more than " + std::to_string(MaxIniEntries) +
                       " entries, more than any encoder's list. Only the first " +
                       std::to_string(MaxIniEntries) + " are read.";
    return result;
}

std::optional<std::string> UnwritableIniName(std::string_view name) {
    const std::pair<char, const char*> breaks[] = {
        {'\r', "a carriage return (CR)"}, {'\n', "a line feed (LF)"}, {'\0', "a NUL character"}};
    for (const auto& [c, what] : breaks)
        if (name.find(c) != std::string_view::npos)
            return std::string("The name contains ") + what +
                   ", which would end its line in the INI file. Choose a name without line "
                   "breaks.";
    return std::nullopt;
}

namespace {
// Whether new names of this file are written in UTF-8 rather than Windows-1252.
bool NamesAreUtf8(const TIniDocument& document, const std::vector<TMatrixEntry>& entries) {
    // A byte order mark decides for UTF-8 outright.
    if (document.HasByteOrderMark())
        return true;
    bool beyondAscii = false;
    for (const TMatrixEntry& entry : entries) {
        if (std::all_of(entry.Name.begin(), entry.Name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            continue;
        if (DecodeNameForDisplay(entry.Name) != entry.Name)
            return false; // a name that is no UTF-8: the file is in the encoder's code page
        beyondAscii = true;
    }
    // Otherwise UTF-8 is chosen only when some name goes beyond ASCII and every such name comes
    // back unchanged from DecodeNameForDisplay. No entries, or only ASCII names, give
    // Windows-1252.
    return beyondAscii;
}

std::string CodePointName(char32_t c) {
    char number[16];
    // %04X pads to at least four hex digits; code points above FFFF print more.
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c));
    std::string utf8;
    AppendUtf8(utf8, c);
    return "\"" + utf8 + "\" (" + number + ")";
}

// The name's bytes in Windows-1252, or why it has none.
std::optional<std::string> NameInCp1252(std::string_view utf8, std::string& error) {
    std::string bytes;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto c = DecodeUtf8Strict(utf8, pos);
        const auto byte = c ? Cp1252Byte(*c) : std::nullopt;
        // The first character with no Windows-1252 byte, or the first byte that is no UTF-8, ends
        // the conversion with the error set.
        if (!byte) {
            error = "The name cannot be written into this INI file: its names are in the "
                    "Windows-1252 code page, which has no character " +
                    (c ? CodePointName(*c) : std::string("for a byte that is no UTF-8")) + ".";
            return std::nullopt;
        }
        bytes += static_cast<char>(*byte);
    }
    return bytes;
}
} // namespace

TIniPlanResult PlanIniWrite(const TIniDocument& document, std::string_view name) {
    if (auto problem = UnwritableIniName(name))
        return {std::nullopt, *problem};
    TIniEntriesResult read = ReadIniEntries(document);
    if (read.CountUnreadable)
        return {std::nullopt, "The \"Count\" of the section [" +
                                  std::string(QuantizeMatrixSection) +
                                  "] is not a number, so its entries cannot be told. Nothing "
                                  "was written."};
    // Read errors include a list longer than MaxIniEntries, so such a list is never written.
    if (read.Error)
        return {std::nullopt, *read.Error};
    TIniWritePlan plan;
    plan.Entries = std::move(read.Entries);
    const auto match =
        std::find_if(plan.Entries.begin(), plan.Entries.end(), [name](const TMatrixEntry& entry) {
            // The stored name is matched as displayed against the requested one, ignoring case; a
            // matched entry keeps its stored bytes and ReadOnly flag.
            return SameNameIgnoringCase(DecodeNameForDisplay(entry.Name), name);
        });
    if (match != plan.Entries.end()) {
        plan.Target = static_cast<std::size_t>(match - plan.Entries.begin());
        return {std::move(plan), {}};
    }
    TMatrixEntry added;
    // A new name is stored in the same encoding as the file's other names.
    if (NamesAreUtf8(document, plan.Entries)) {
        added.Name = std::string(name);
    } else {
        std::string error;
        const auto bytes = NameInCp1252(name, error);
        if (!bytes)
            return {std::nullopt, error};
        added.Name = *bytes;
    }
    plan.Entries.push_back(std::move(added));
    // The new entry goes last, and its pair is set only by ApplyIniWrite.
    plan.Target = plan.Entries.size() - 1;
    plan.TargetIsNew = true;
    return {std::move(plan), {}};
}

TIniDocument::TKeyValues IniSectionKeys(const std::vector<TMatrixEntry>& entries) {
    TIniDocument::TKeyValues keys;
    // Each entry takes 18 keys (Name, ReadOnly, eight Intra and eight NonIntra rows), plus one
    // Count.
    keys.reserve(1 + entries.size() * 18);
    keys.emplace_back("Count", std::to_string(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TMatrixEntry& entry = entries[i];
        // Keys use the entry's position rather than its number in the file, so gaps such as Name0,
        // Name2 close up.
        keys.emplace_back(EntryKey("Name", i), IniValueFromName(entry));
        keys.emplace_back(EntryKey("ReadOnly", i), entry.ReadOnly ? "1" : "0");
        for (int row = 0; row < 8; ++row)
            keys.emplace_back(RowKey("Intra", i, row), FormatRow(entry.Pair, IntraOffset, row));
        for (int row = 0; row < 8; ++row)
            keys.emplace_back(RowKey("NonIntra", i, row), FormatRow(entry.Pair, InterOffset, row));
    }
    return keys;
}

void ApplyIniWrite(TIniDocument& document, TIniWritePlan plan, const TMatrixPair& pair) {
    // The pair goes into the plan's Target entry, and ReplaceSection gets the whole section's keys
    // built from all the entries.
    plan.Entries[plan.Target].Pair = pair;
    document.ReplaceSection(QuantizeMatrixSection, IniSectionKeys(plan.Entries));
}

} // namespace pellavo
