/*
 * Lists and writes the encoder's named matrix pairs under the current edition's registry key. Both
 * operations first locate the edition key with OpenMatrixKey, which leaves the matrix key open on
 * the back end. TKeyCloser then closes that key on every exit, throws included. Failures are
 * reported to the user through the prompter, with the back end's last error added, before false or
 * Failed is returned. The back end holds one open key at a time, so these calls must not
 * interleave.
 */
#include "core/RegistryStore.h"

#include "platform/Prompter.h"
#include "core/RegistryBackend.h"

#include <algorithm>

namespace pellavo {

namespace {
// Closes whatever key is open when the operation ends, also when it throws.
class TKeyCloser {
public:
    // Binds to the back end only; it opens nothing, so it must be created after the key has been
    // opened.
    explicit TKeyCloser(TRegistryBackend& backend) : Backend(backend) {}
    TKeyCloser(const TKeyCloser&) = delete;
    TKeyCloser& operator=(const TKeyCloser&) = delete;
    ~TKeyCloser() { Backend.CloseKey(); }

private:
    TRegistryBackend& Backend;
};

// Stable, so names that fold equal keep the order they had.
void SortByName(std::vector<TMatrixEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TMatrixEntry& a, const TMatrixEntry& b) {
                         return LessIgnoringCase(a.Name, b.Name);
                     });
}
} // namespace

TRegistryStore::TRegistryStore(TPrompter& prompter, TRegistryBackend& backend)
    : Prompter(prompter), Backend(backend) {}

// The reason is read from the back end after the failing call, so no other registry call may come
// in between.
void TRegistryStore::ShowError(const std::string& message) {
    std::string text = message;
    if (const std::string reason = Backend.LastError(); !reason.empty())
        text += "\n\n" + reason;
    Prompter.Error(QString::fromStdString(text));
}

// Each candidate is closed again at once. It returns nothing when the list is empty or no path
// opens.
std::optional<std::string> TRegistryStore::FindExistingKey(const TRegistryPathList& paths) {
    for (std::string_view path : paths) {
        const std::string candidate(path);
        if (Backend.OpenKeyReadOnly(candidate)) {
            Backend.CloseKey();
            return candidate;
        }
    }
    return std::nullopt;
}

// The edition key must open with full access, not just exist. After closing it, CreateKey opens or
// creates the matrix key, and List and Write then work on that key.
bool TRegistryStore::OpenMatrixKey(bool retail, bool premiere) {
    const std::string label = EditionLabel(retail, premiere);
    const std::optional<std::string> editionKey = FindExistingKey(EditionPaths(retail, premiere));
    if (!editionKey || !Backend.OpenKey(*editionKey)) {
        ShowError(PathErrorMessage(label));
        return false;
    }
    Backend.CloseKey();
    if (!Backend.CreateKey(MatrixKeyPath(*editionKey))) {
        ShowError(MatrixKeyErrorMessage(label));
        return false;
    }
    return true;
}

bool TRegistryStore::List(bool retail, bool premiere, std::vector<TMatrixEntry>& entries) {
    // Cleared first, so a false return leaves the list empty.
    entries.clear();
    if (!OpenMatrixKey(retail, premiere))
        return false;
    TKeyCloser closer(Backend);

    std::vector<TRegValue> values = Backend.Values();
    // The key's unnamed default value is not one of the named pairs.
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](const TRegValue& value) { return value.Name.empty(); }),
                 values.end());
    // The raw names are sorted once here, and the entries again after unquoting. Quoting changes
    // the order: "'zeta'" sorts before "alpha" because a quote is below letters, but "zeta" after
    // it.
    std::stable_sort(values.begin(), values.end(), [](const TRegValue& a, const TRegValue& b) {
        return LessIgnoringCase(a.Name, b.Name);
    });

    for (const TRegValue& value : values) {
        // Entries converted before the bad value stay in the list, sorted, when the exception
        // leaves.
        if (!IsMatrixValue(value.Type, value.Data.size())) {
            // What was listed before stays listed.
            SortByName(entries);
            throw TStoreError(InvalidValueMessage(value.Name));
        }
        TMatrixEntry entry;
        entry.Name = UnquoteValueName(value.Name);
        // At most the pair's size is copied, whatever the value's length.
        std::copy_n(value.Data.begin(), std::min(value.Data.size(), entry.Pair.size()),
                    entry.Pair.begin());
        entries.push_back(std::move(entry));
    }
    SortByName(entries);
    return true;
}

// Write asks about large values first, then opens the matrix key and writes the pair as a binary
// value under the given name.
TWriteOutcome TRegistryStore::Write(bool retail, bool premiere, const QString& name,
                                    const TMatrixPair& pair) {
    // Asked before the registry is touched at all, so Abort leaves it as it was.
    if (*std::max_element(pair.begin(), pair.end()) > 127 &&
        Prompter.ShowMessage(TMsgKind::Warning, QString::fromUtf8(LargeValueWarning),
                             {TMsgButton::Abort, TMsgButton::Ignore}) != TMsgButton::Ignore)
        return TWriteOutcome::Declined;

    if (!OpenMatrixKey(retail, premiere))
        return TWriteOutcome::Failed;
    TKeyCloser closer(Backend);
    const std::string data(pair.begin(), pair.end());
    // The name is written as given, in UTF-8, without the quoting that UnquoteValueName removes.
    if (!Backend.WriteBinary(name.toStdString(), data)) {
        ShowError(WriteErrorText);
        return TWriteOutcome::Failed;
    }
    return TWriteOutcome::Written;
}

} // namespace pellavo
