#pragma once
// The encoder's list of named matrix pairs in its INI file: section "Tools.QuantizeMatrix",
// "Count" entries numbered from 0, each with NameK, ReadOnlyK, IntraK_0..7 and NonIntraK_0..7.

#include "core/formats/IniDocument.h"
#include "core/model/MatrixEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellavo {

constexpr std::string_view QuantizeMatrixSection = "Tools.QuantizeMatrix";
// More entries than any encoder's list holds: a file beyond it is not a list to edit.
constexpr std::size_t MaxIniEntries = 100000;

struct TIniEntriesResult {
    // "Count" is a number above 0. When it is not, no entry is read.
    bool HasCount = false;
    // "Count" is there but is no number: the entries cannot be told, so none may be rewritten.
    bool CountUnreadable = false;
    // In section order; entries whose name is empty or missing are left out. After an error,
    // the entries read before it.
    std::vector<TMatrixEntry> Entries;
    // A matrix line with fewer than eight numbers stops the reading; the message names its key.
    // A list of more than MaxIniEntries entries gives the first ones and says so.
    std::optional<std::string> Error;
};

[[nodiscard]] TIniEntriesResult ReadIniEntries(const TIniDocument& document);

// The name a NameK value stands for: enclosing double quotes removed (a doubled one inside is
// one), then the first "$$" removed wherever it stands.
[[nodiscard]] std::string IniNameFromValue(std::string_view value);
// The NameK value of an entry: "$$" in front when read-only, in double quotes, inner ones doubled.
[[nodiscard]] std::string IniValueFromName(const TMatrixEntry& entry);

// What an export does to the list: the entries as read, and which one receives the pair.
struct TIniWritePlan {
    std::vector<TMatrixEntry> Entries;
    std::size_t Target = 0;
    bool TargetIsNew = false;
    [[nodiscard]] bool TargetIsReadOnly() const { return Entries[Target].ReadOnly; }
};

struct TIniPlanResult {
    std::optional<TIniWritePlan> Plan;
    std::string Error; // when there is no plan: why the list could not be read
};

// Why a name cannot become an entry name of the file at all (a line end or NUL would end its
// line and start another), or nothing.
[[nodiscard]] std::optional<std::string> UnwritableIniName(std::string_view name);

// Reads the list and finds the entry named `name` (UTF-8; the first match with letter case
// ignored, names of other code pages decoded for the comparison), or appends a new one. A new
// name is written in the file's code page: UTF-8 when the file has a byte-order mark or its
// names are UTF-8 with characters beyond ASCII, else Windows-1252, the encoder's own. No plan
// when the list cannot be read whole or the name cannot be written.
[[nodiscard]] TIniPlanResult PlanIniWrite(const TIniDocument& document, std::string_view name);

// Puts `pair` into the target (which keeps its name and flag) and rewrites the section with
// every entry numbered anew from 0.
void ApplyIniWrite(TIniDocument& document, TIniWritePlan plan, const TMatrixPair& pair);

// The section's keys for a list: Count, then per entry NameK, ReadOnlyK, the eight IntraK_r
// and the eight NonIntraK_r lines.
[[nodiscard]] TIniDocument::TKeyValues IniSectionKeys(const std::vector<TMatrixEntry>& entries);

} // namespace pellavo
