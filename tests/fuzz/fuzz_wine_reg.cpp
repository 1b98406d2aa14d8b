// A Wine user.reg of any content: written unchanged it is the input byte for byte; after one
// value is set, the file reads back with that value and every other key and value as before.

#include "FuzzCheck.h"
#include "core/stores/WineRegFile.h"

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {
using namespace pellavo;

// The paths of the file's key lines, as Index finds them.
std::vector<std::string> KeyPaths(const std::string& text) {
    std::vector<std::string> paths;
    std::size_t pos = 0;
    while ((pos = text.find("\n[", pos)) != std::string::npos) {
        std::size_t cursor = pos + 2;
        const std::u16string path = UnescapeWineText(text, cursor, ']');
        if (cursor < text.size() && text[cursor] == ']')
            paths.push_back(Utf16ToUtf8(path));
        pos = cursor;
    }
    return paths;
}

using TRecord = std::tuple<std::u16string, std::uint32_t, std::string>;

// A value name as lookups see it: each unit folded as in a key path (a backslash is no
// separator here).
std::u16string FoldedValueName(std::string_view name) {
    std::u16string folded;
    for (const char16_t c : Utf8ToUtf16(name))
        folded += c == u'\\' ? c : FoldedKeyPath(std::u16string(1, c)).at(0);
    return folded;
}

// The values of a key, but for those named like `leaveOut` when given.
std::vector<TRecord> Records(const TWineRegFile& file, const std::string& path,
                             const std::optional<std::u16string>& leaveOut) {
    std::vector<TRecord> records;
    for (const TWineValueRecord& record : file.Values(path)) {
        FUZZ_CHECK(record.Begin < record.End && record.End <= file.Text().size());
        if (leaveOut && FoldedValueName(record.Name) == *leaveOut)
            continue;
        records.emplace_back(Utf8ToUtf16(record.Name), record.Value.Type, record.Value.Data);
    }
    return records;
}

std::map<std::u16string, std::vector<TRecord>> Snapshot(const TWineRegFile& file,
                                                        const std::vector<std::string>& paths,
                                                        const std::u16string& key,
                                                        const std::u16string& name) {
    std::map<std::u16string, std::vector<TRecord>> snapshot;
    for (const std::string& path : paths) {
        const std::u16string folded = FoldedKeyPath(Utf8ToUtf16(path));
        if (snapshot.count(folded) == 0)
            snapshot[folded] =
                Records(file, path, folded == key ? std::optional(name) : std::nullopt);
    }
    return snapshot;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInput input(data, size);
    const std::uint8_t choice = input.Byte();
    std::string path = input.Piece(24);
    std::string name = input.Piece(12);
    TWineValue value;
    constexpr std::uint32_t types[] = {1, 2, 3, 4, 7, 0, 11, 0x12345};
    value.Type = types[input.Byte() % 8];
    value.Data = input.Piece(40);
    if (value.Type == 4 && (choice & 0x80))
        value.Data.resize(4);
    if ((value.Type == 1 || value.Type == 2 || value.Type == 7) && (choice & 0x40)) {
        if (value.Data.size() % 2)
            value.Data.pop_back();
        value.Data.append(2, '\0');
    }

    // Only a file that begins with Wine's header line is taken; anything else gets one.
    const std::string_view header = WineRegistryHeader;
    const std::string_view raw = input.Remaining();
    const bool isWineFile =
        raw.substr(0, header.size()) == header &&
        (raw.size() == header.size() || raw[header.size()] == '\n' || raw[header.size()] == '\r');
    TWineParseResult parsed = TWineRegFile::Parse(std::string(raw));
    FUZZ_CHECK(parsed.File.has_value() == isWineFile);
    FUZZ_CHECK(parsed.File.has_value() == parsed.Error.empty());
    const std::string text =
        isWineFile ? std::string(raw) : std::string(header) + "\n" + std::string(raw);
    if (!isWineFile)
        parsed = TWineRegFile::Parse(text);
    FUZZ_CHECK(parsed.File.has_value());
    TWineRegFile& file = *parsed.File;
    FUZZ_CHECK(file.Text() == text);

    const std::vector<std::string> paths = KeyPaths(text);
    if (!paths.empty() && (choice & 1))
        path = paths[choice / 2 % paths.size()];
    const std::u16string key = FoldedKeyPath(Utf8ToUtf16(path));
    if (key.empty())
        return 0;
    const std::u16string foldedName = FoldedValueName(name);
    for (const std::string& known : paths)
        (void)file.KeyExists(known);

    auto before = Snapshot(file, paths, key, foldedName);
    // A value whose last line asks for one more (a continuation at the end of the file) is
    // completed by whatever is added after it: such keys are left out of the comparison.
    if (const auto open = TWineRegFile::Parse(text + "\n\n"); open.File) {
        const auto completed = Snapshot(*open.File, paths, key, foldedName);
        for (auto it = before.begin(); it != before.end();)
            it = completed.at(it->first) == it->second ? std::next(it) : before.erase(it);
    }
    const TWineTime now{1700000000 + (choice & 0x3F), 1234567};
    file.SetValue(path, name, value, now);
    FUZZ_CHECK(file.KeyExists(path));

    TWineParseResult reparsed = TWineRegFile::Parse(file.Text());
    FUZZ_CHECK(reparsed.File.has_value());
    const TWineRegFile& again = *reparsed.File;
    FUZZ_CHECK(again.Text() == file.Text());
    const auto read = again.Value(path, name);
    FUZZ_CHECK(read.has_value());
    FUZZ_CHECK(read->Type == value.Type);
    FUZZ_CHECK(read->Data == value.Data);
    auto after = Snapshot(again, paths, key, foldedName);
    for (const auto& [folded, records] : before) {
        FUZZ_CHECK(after[folded] == records);
        FUZZ_CHECK(again.KeyExists(Utf16ToUtf8(folded)) || folded.empty());
    }
    return 0;
}
