// An INI document of any content: written unchanged it is the input byte for byte; after one
// section is rewritten, that section holds exactly the keys written and every other section
// keeps its keys and values.

#include "FuzzCheck.h"
#include "core/formats/IniDocument.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
using namespace pellavo;

// Names and values that a line can hold as they are: no line breaks, no blanks at either end.
std::string Clean(std::string text, bool isKey) {
    std::string out;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || (isKey && c == '='))
            continue;
        out += c;
    }
    while (!out.empty() && static_cast<unsigned char>(out.front()) <= 0x20)
        out.erase(out.begin());
    while (!out.empty() && static_cast<unsigned char>(out.back()) <= 0x20)
        out.pop_back();
    return out;
}

// The position of the "]" that closes a header line: the first one followed by nothing but
// blanks, or by blanks and a ";" comment.
std::size_t ClosingBracket(const std::string& line) {
    for (std::size_t close = line.find(']'); close != std::string::npos;
         close = line.find(']', close + 1)) {
        const std::string rest = Clean(line.substr(close + 1), false);
        if (rest.empty() || rest.front() == ';')
            return close;
    }
    return std::string::npos;
}

// Section names of the document, folded, in the order of their first header. A UTF-8
// byte-order mark before the first line is no part of it.
std::vector<std::string> SectionNames(std::string_view text) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    std::size_t begin = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (begin < text.size()) {
        // A line ends at LF, CR LF or a lone CR.
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::size_t next = text.substr(end, 2) == "\r\n" ? end + 2 : end + 1;
        std::string line = Clean(std::string(text.substr(begin, end - begin)), false);
        const std::size_t close = ClosingBracket(line);
        if (line.size() >= 2 && line.front() == '[' && close != std::string::npos) {
            std::string name = FoldAsciiCase(Clean(line.substr(1, close - 1), false));
            if (seen.insert(name).second)
                names.push_back(name);
        }
        begin = next;
    }
    return names;
}

using TSnapshot = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

TSnapshot Snapshot(const TIniDocument& document, const std::vector<std::string>& sections) {
    TSnapshot snapshot;
    for (const std::string& section : sections) {
        auto& keys = snapshot[section];
        for (const std::string_view key : document.Keys(section)) {
            const auto value = document.Value(section, key);
            FUZZ_CHECK(value.has_value());
            keys.emplace_back(std::string(key), std::string(*value));
        }
    }
    return snapshot;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInput input(data, size);
    const std::uint8_t choice = input.Byte();
    const std::string section = Clean(input.Piece(12), false);
    TIniDocument::TKeyValues keys;
    std::set<std::string> foldedKeys;
    for (int count = input.Byte() % 5; count > 0; --count) {
        std::string key = Clean(input.Piece(8), true);
        std::string value = Clean(input.Piece(8), false);
        // A key line must not read as a comment or a section header.
        if (key.empty() || key.front() == ';' || key.front() == '[')
            continue;
        if (foldedKeys.insert(FoldAsciiCase(key)).second)
            keys.emplace_back(std::move(key), std::move(value));
    }

    const std::string text(input.Remaining());
    TIniDocument document(text);
    FUZZ_CHECK(document.Content() == text);
    const TIniDocument copy = document;
    FUZZ_CHECK(copy.Content() == text);

    const std::vector<std::string> sections = SectionNames(text);
    // Rewrite a section of the file, or a new one.
    std::string target = section;
    if (!sections.empty() && (choice & 1))
        target = sections[choice / 2 % sections.size()];
    // A name holding "] ;" would be read back as the part before it, a header and a comment.
    if (ClosingBracket("[" + target + "]") != target.size() + 1)
        return 0;
    const std::string foldedTarget = FoldAsciiCase(target);

    const TSnapshot before = Snapshot(document, sections);
    document.ReplaceSection(target, keys);

    const TIniDocument reread(document.Content());
    FUZZ_CHECK(reread.Content() == document.Content());
    const std::vector<std::string_view> written = reread.Keys(target);
    FUZZ_CHECK(written.size() == keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        FUZZ_CHECK(written[i] == keys[i].first);
        FUZZ_CHECK(reread.Value(target, keys[i].first) == std::string_view(keys[i].second));
    }
    TSnapshot after = Snapshot(reread, sections);
    for (const auto& [name, values] : before)
        if (name != foldedTarget)
            FUZZ_CHECK(after[name] == values);
    // No section appeared but the one written.
    for (const std::string& name : SectionNames(document.Content()))
        FUZZ_CHECK(name == foldedTarget || before.count(name) != 0);
    return 0;
}
