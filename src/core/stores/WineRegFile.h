#pragma once
// A registry hive file as Wine keeps it (a prefix's user.reg): parsed in place, changed line by
// line. Every byte that an edit does not concern stays as it was, and what an edit writes is in
// the form Wine itself writes, so that Wine reads it back unchanged.
//
// Paths use single backslashes between key names ("Software\Custom Technology"), names are
// UTF-8, and both match without regard to case. Value data is what the registry would give: raw
// bytes for binary types, UTF-16LE with its terminator for strings, four little-endian bytes for
// a dword.

#include "core/text/Utf16Text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pellavo {

// A moment as the hive records it: Unix seconds in the key line, a FILETIME in "#time=".
struct TWineTime {
    std::int64_t UnixSeconds = 0;
    std::uint32_t Ticks = 0; // 100 ns units within the second
};

struct TWineValue {
    std::uint32_t Type = 0;
    std::string Data;
};

// One value as it stands in the file.
struct TWineValueRecord {
    std::string Name; // UTF-8; empty for the key's default value "@"
    TWineValue Value;
    std::size_t Begin = 0; // offset of its first line
    std::size_t End = 0;   // offset after its last line's end
};

struct TWineParseResult;

class TWineRegFile {
public:
    // Takes the whole file. Fails only when the first line is not Wine's registry header; lines
    // it does not understand are kept and ignored, as Wine's loader does.
    [[nodiscard]] static TWineParseResult Parse(std::string text);

    // The file as it stands, to be saved.
    [[nodiscard]] const std::string& Text() const { return Content; }
    [[nodiscard]] std::size_t SectionCount() const { return Sections.size(); }

    // A key exists when it has a section of its own or any key below it has one.
    [[nodiscard]] bool KeyExists(std::string_view path) const;
    // The values of a key in file order; none for a key without a section.
    [[nodiscard]] std::vector<TWineValueRecord> Values(std::string_view path) const;
    [[nodiscard]] std::vector<std::string> ValueNames(std::string_view path) const;
    [[nodiscard]] std::optional<TWineValue> Value(std::string_view path,
                                                  std::string_view name) const;

    // Adds a section for a key that does not exist yet; gives whether the file changed.
    bool CreateKey(std::string_view path, TWineTime now);
    // Sets a value, replacing one of the same name (whose name keeps its spelling) or adding it
    // in Wine's order; the key's section is added when missing. Its time lines are refreshed.
    void SetValue(std::string_view path, std::string_view name, const TWineValue& value,
                  TWineTime now);

private:
    struct TSection {
        std::size_t Begin = 0;     // the '[' of its key line
        std::size_t PathEnd = 0;   // the ']' closing the path
        std::size_t BodyBegin = 0; // after the key line
        std::size_t End = 0;       // where the next section begins
        std::u16string Key;        // folded path, for lookups and ordering
    };
    struct TEdit {
        std::size_t Begin;
        std::size_t Length;
        std::string Text;
    };

    std::string Content;
    std::vector<TSection> Sections;
    std::unordered_map<std::u16string, std::size_t> SectionByKey;

    void Index();
    [[nodiscard]] const TSection* FindSection(const std::u16string& key) const;
    void Apply(std::vector<TEdit> edits);
    [[nodiscard]] std::size_t NewSectionOffset(const std::u16string& key) const;
    void AddSection(std::string_view path, const std::u16string& key, TWineTime now,
                    const std::string& valueLines);
    [[nodiscard]] std::vector<TEdit> TimeEdits(const TSection& section, TWineTime now) const;
    [[nodiscard]] std::size_t ValueInsertOffset(const TSection& section,
                                                const std::vector<TWineValueRecord>& records,
                                                const std::u16string& foldedName) const;
};

struct TWineParseResult {
    std::optional<TWineRegFile> File;
    std::string Error;
};

// The first line of every file Wine writes.
extern const char* const WineRegistryHeader;

// Pieces of the format, shared with the tests and the fuzz targets.

// Wine's escaping of a name or string between delimiters ('"' for values, ']' for key paths).
[[nodiscard]] std::string EscapeWineText(std::u16string_view text, char delimiter);
// The unescaped text between a delimiter pair, starting after the opening one; `pos` ends on
// the closing delimiter, or at the end of the line when there is none.
[[nodiscard]] std::u16string UnescapeWineText(std::string_view text, std::size_t& pos,
                                              char delimiter);
// A value's lines ending in a line feed, given its name as written ("\"Name\"" or "@").
[[nodiscard]] std::string FormatWineValue(std::string_view writtenName, const TWineValue& value);
// A key line and its "#time=" line.
[[nodiscard]] std::string FormatWineKeyLines(std::string_view path, TWineTime now);
[[nodiscard]] std::string FormatWineTimeLine(TWineTime now);

// A path's key for lookups: names folded to lower case, empty names dropped.
[[nodiscard]] std::u16string FoldedKeyPath(std::u16string_view path);

} // namespace pellavo
