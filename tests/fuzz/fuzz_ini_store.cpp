// The encoder's INI file: reading its list never fails in a way other than the one reported,
// and an export changes exactly the entry it names: read again, the list is the one read
// before with that entry's pair replaced (or the new entry added), and the rest of the file
// keeps its sections, keys and values.

#include "FuzzCheck.h"
#include "core/stores/IniMatrixStore.h"

#include <set>
#include <string>

namespace {
using namespace pellavo;

// Whether a name survives being written and read: names are one line, and "$$" is the
// encoder's read-only mark wherever it stands.
bool Writable(std::string_view name) {
    return name.find_first_of("\r\n") == std::string_view::npos &&
           name.find("$$") == std::string_view::npos;
}

// Every section but the list's, with its keys and values, in file order.
std::vector<std::string> OtherLines(const TIniDocument& document) {
    std::vector<std::string> lines;
    std::set<std::string> seen;
    const std::string& text = document.Content();
    std::size_t begin = 0;
    while (begin < text.size()) {
        // A line ends at LF, CR LF or a lone CR.
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        std::string_view line(text.data() + begin, end - begin);
        while (!line.empty() && static_cast<unsigned char>(line.front()) <= 0x20)
            line.remove_prefix(1);
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= 0x20)
            line.remove_suffix(1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string_view name = line.substr(1, line.size() - 2);
            while (!name.empty() && static_cast<unsigned char>(name.front()) <= 0x20)
                name.remove_prefix(1);
            while (!name.empty() && static_cast<unsigned char>(name.back()) <= 0x20)
                name.remove_suffix(1);
            const std::string folded = FoldAsciiCase(name);
            if (folded != FoldAsciiCase(QuantizeMatrixSection) && seen.insert(folded).second) {
                for (const std::string_view key : document.Keys(folded))
                    lines.push_back(folded + "/" + std::string(key) + "=" +
                                    std::string(*document.Value(folded, key)));
            }
        }
        begin = next;
    }
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInput input(data, size);
    const std::string name = input.Piece(12);
    TMatrixPair pair{};
    for (std::size_t i = 0; i < PairSize; i += 8)
        pair[i] = input.Byte(); // a few varied values are enough here
    TIniDocument document{std::string(input.Remaining())};

    const TIniEntriesResult read = ReadIniEntries(document);
    FUZZ_CHECK(read.HasCount || (read.Entries.empty() && !read.Error));

    // An export is refused exactly when the list cannot be read whole or the name cannot be
    // written: it would break its line, or the file's code page lacks one of its characters.
    const TIniPlanResult planned = PlanIniWrite(document, name);
    const bool listUnreadable = read.Error || read.CountUnreadable;
    if (!planned.Plan) {
        FUZZ_CHECK(listUnreadable || UnwritableIniName(name) ||
                   planned.Error.find("Windows-1252 code page, which has no character") !=
                       std::string::npos);
        return 0;
    }
    FUZZ_CHECK(!listUnreadable && !UnwritableIniName(name));
    const TIniWritePlan plan = *planned.Plan;
    FUZZ_CHECK(plan.Target < plan.Entries.size());
    FUZZ_CHECK(plan.Entries.size() == read.Entries.size() + (plan.TargetIsNew ? 1 : 0));
    for (const TMatrixEntry& entry : plan.Entries)
        if (!Writable(entry.Name))
            return 0;

    const std::vector<std::string> othersBefore = OtherLines(document);
    ApplyIniWrite(document, plan, pair);
    const TIniDocument reread(document.Content());

    const TIniEntriesResult after = ReadIniEntries(reread);
    FUZZ_CHECK(after.HasCount && !after.Error);
    FUZZ_CHECK(after.Entries.size() == plan.Entries.size());
    for (std::size_t i = 0; i < plan.Entries.size(); ++i) {
        const TMatrixEntry& was = plan.Entries[i];
        const TMatrixEntry& now = after.Entries[i];
        FUZZ_CHECK(now.Name == was.Name);
        FUZZ_CHECK(now.ReadOnly == was.ReadOnly);
        FUZZ_CHECK(now.Pair == (i == plan.Target ? pair : was.Pair));
    }
    FUZZ_CHECK(OtherLines(reread) == othersBefore);
    return 0;
}
