#pragma once
// An INI file held whole in memory. Section and key names match without regard to letter case;
// a value is the text after the first "=" of its line, blanks trimmed. Rewriting one section
// keeps every other line byte for byte: comments, blank lines, other sections, bytes of any
// code page and the file's own line ends.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pellavo {

// Larger files are refused: the encoder's INI file is a few kilobytes.
constexpr std::size_t MaxIniFileSize = 64u * 1024u * 1024u;

class TIniDocument {
public:
    using TKeyValues = std::vector<std::pair<std::string, std::string>>;

    TIniDocument() = default;
    explicit TIniDocument(std::string content);

    // The value of a key, or nothing when the section or the key is missing. When a section
    // or a key occurs twice, the first occurrence counts.
    [[nodiscard]] std::optional<std::string_view> Value(std::string_view section,
                                                        std::string_view key) const;
    // The keys of a section in file order, first occurrences only.
    [[nodiscard]] std::vector<std::string_view> Keys(std::string_view section) const;

    // Replaces every occurrence of the section by one holding exactly `keys`, in order. The
    // section stays where it first stood, or is appended when new. Lines after its last key
    // (blank lines, comments before the next section) stay.
    void ReplaceSection(std::string_view section, const TKeyValues& keys);

    // The whole file as it is to be written.
    [[nodiscard]] const std::string& Content() const { return Text; }

private:
    // Offsets into Text, so that copies of a document stay valid.
    struct TSpan {
        std::size_t Begin = 0;
        std::size_t Size = 0;
    };
    struct TLine {
        std::size_t Begin = 0;
        std::size_t End = 0;  // before the line end
        std::size_t Next = 0; // after the line end: where the next line begins
    };
    struct TSection {
        std::string Name; // folded
        std::size_t Header = 0;
        std::size_t LastKey = 0; // index of the last key line, or the header's
    };
    // The keys of every section of one name together, first occurrences only, so that a
    // lookup costs the same however many sections the file has.
    struct TSectionKeys {
        std::unordered_map<std::string, TSpan> Values; // folded key -> value
        std::vector<TSpan> KeyOrder;
    };

    std::string Text;
    std::vector<TLine> Lines;
    std::vector<TSection> Sections;
    std::unordered_map<std::string, TSectionKeys> KeysByName; // folded section name -> keys

    void Parse();
    [[nodiscard]] std::string_view LineText(std::size_t index) const;
    [[nodiscard]] std::string_view SpanText(TSpan span) const;
    [[nodiscard]] TSpan SpanOf(std::string_view part) const;
    [[nodiscard]] std::string_view LineEnding() const;
    [[nodiscard]] const TSectionKeys* FindKeys(std::string_view section) const;
};

struct TIniLoadResult {
    bool Ok = false;
    TIniDocument Document;
    std::string Error; // the system's description, when !Ok
};

// A file that does not exist reads as an empty document.
[[nodiscard]] TIniLoadResult LoadIniFile(const std::string& path);

// ASCII letters folded to lower case: how section and key names are matched.
[[nodiscard]] std::string FoldAsciiCase(std::string_view text);

// A name from a file, as UTF-8 for display: the bytes themselves when they are valid UTF-8,
// else read as Windows-1252 (the code page the encoder wrote in).
[[nodiscard]] std::string DecodeNameForDisplay(std::string_view bytes);

// Whether two UTF-8 names are equal with letter case ignored (ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters).
[[nodiscard]] bool SameNameIgnoringCase(std::string_view a, std::string_view b);

} // namespace pellavo
