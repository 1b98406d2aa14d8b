#pragma once
// An INI file held whole in memory. Section and key names match without regard to letter case;
// a value is the text after the first "=" of its line, blanks trimmed. Rewriting one section
// keeps every other line byte for byte: comments, blank lines, other sections, bytes of any
// code page and the file's own line ends.

#include "core/io/FileAccess.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellavo {

// Larger files are refused: the encoder's INI file is a few kilobytes.
constexpr std::size_t MaxIniFileSize = 64u * 1024u * 1024u;

// Only the sections asked for are indexed, each on its first use, and only their key lines:
// the rest of the file is one byte range that is copied as it stands. A lookup in a section
// costs the same however many keys it holds, and the index of a section takes a few machine
// words per key, so a file of any size within the cap loads in one pass over its bytes.
// The indexes are built behind const methods: a document is not shared between threads.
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
    // Each key of a section with its value, in file order, first occurrences only.
    void ForEachKey(
        std::string_view section,
        const std::function<void(std::string_view key, std::string_view value)>& visit) const;

    // Replaces every occurrence of the section by one holding exactly `keys`, in order. The
    // section stays where it first stood, or is appended when new. Lines after its last key
    // (blank lines, comments before the next section) stay.
    void ReplaceSection(std::string_view section, const TKeyValues& keys);

    // The whole file as it is to be written.
    [[nodiscard]] const std::string& Content() const { return Text; }
    // Whether the file begins with the UTF-8 byte-order mark (which is read past, and kept).
    [[nodiscard]] bool HasByteOrderMark() const;

private:
    // Offsets into Text, so that copies of a document stay valid.
    struct TKey {
        std::uint32_t KeyBegin = 0, KeySize = 0, ValueBegin = 0, ValueSize = 0;
    };
    // One occurrence of the section: its header line, and the end of its last key line.
    struct TOccurrence {
        std::size_t HeaderBegin = 0, HeaderEnd = 0, HeaderNext = 0, End = 0;
    };
    struct TSlot {
        std::uint32_t Hash = 0; // of the folded key, so that most probes need not read the text
        std::uint32_t Key = 0;  // 1 + index into Keys; 0 when free
    };
    struct TSectionIndex {
        std::vector<TOccurrence> Occurrences;
        std::vector<TKey> Keys;   // first occurrences, in file order
        std::vector<TSlot> Slots; // open addressing, a power of two of them
    };

    std::string Text;
    // By section name; a list, as a file has few sections that are asked for, and what it holds
    // stays where it is while more are added.
    mutable std::list<std::pair<std::string, TSectionIndex>> Indexes;

    [[nodiscard]] const TSectionIndex& IndexOf(std::string_view section) const;
    [[nodiscard]] TSectionIndex BuildIndex(std::string_view section) const;
    // Calls `header` for each occurrence of the section and `key` for each of its key lines.
    void ScanSection(std::string_view section,
                     const std::function<void(const TOccurrence&)>& header,
                     const std::function<void(std::string_view key, std::string_view value,
                                              std::size_t next)>& key) const;
    [[nodiscard]] std::string_view KeyText(const TKey& key) const;
    [[nodiscard]] std::string_view ValueText(const TKey& key) const;
    // The slot holding the key, or the free slot where it belongs.
    [[nodiscard]] std::size_t FindSlot(const TSectionIndex& index, std::string_view key,
                                       std::uint32_t hash) const;
    // Adds a key to an index with a free slot for it, unless the key is there already.
    void AddKey(TSectionIndex& index, const TKey& key) const;
    [[nodiscard]] std::string_view LineEnding() const;
};

struct TIniLoadResult {
    bool Ok = false;
    TIniDocument Document;
    std::string Error;      // the system's description, when !Ok
    TFileIdentity Identity; // of the file read; Exists is false for a missing file
};

// A file that does not exist reads as an empty document.
[[nodiscard]] TIniLoadResult LoadIniFile(const std::string& path);

// ASCII letters folded to lower case: how section and key names are matched.
[[nodiscard]] std::string FoldAsciiCase(std::string_view text);

// A name from a file, as UTF-8 for display: the bytes themselves when they are valid UTF-8,
// else read as Windows-1252 (the code page the encoder wrote in).
[[nodiscard]] std::string DecodeNameForDisplay(std::string_view bytes);

// The Windows-1252 byte of a character, or nothing when the code page has none.
[[nodiscard]] std::optional<unsigned char> Cp1252Byte(char32_t c);

// Whether two UTF-8 names are equal with letter case ignored (ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters).
[[nodiscard]] bool SameNameIgnoringCase(std::string_view a, std::string_view b);

} // namespace pellavo
