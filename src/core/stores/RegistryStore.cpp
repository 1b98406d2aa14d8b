/*
 * Lists and writes an edition's matrix pairs through a TRegistryBackend, which holds one open key
 * at a time. List and Write both start with FindEditionKey, which probes the edition's paths and
 * closes each key it opens. Only then do they work in the "qmat" key below the edition key. Each
 * failure carries the step and message of TRegistryStoreResult, followed by the back end's own
 * reason when it gives one.
 */
#include "core/stores/RegistryStore.h"

#include "core/stores/RegistryBackend.h"

#include <algorithm>

namespace pellavo {

namespace {
using TStep = TRegistryStoreResult::TStep;

// Closes whatever key is open when the operation ends.
class TKeyCloser {
public:
    // Built only once a key is open, so every return after that point closes the key.
    explicit TKeyCloser(TRegistryBackend& backend) : Backend(backend) {}
    TKeyCloser(const TKeyCloser&) = delete;
    TKeyCloser& operator=(const TKeyCloser&) = delete;
    ~TKeyCloser() { Backend.CloseKey(); }

private:
    TRegistryBackend& Backend;
};

// The sort is stable, so names that differ only in case keep the order in which they were read.
void SortByName(std::vector<TMatrixEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TMatrixEntry& a, const TMatrixEntry& b) {
                         return LessIgnoringCase(a.Name, b.Name);
                     });
}

// The named values of a key, sorted by name; the key's unnamed default value is not a pair.
std::vector<TRegValue> NamedValuesSorted(std::vector<TRegValue> values) {
    // Drops the default value, which has an empty name.
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](const TRegValue& value) { return value.Name.empty(); }),
                 values.end());
    // The values are sorted before they are read, so a ReadValue failure stops at a fixed place in
    // name order. The listed entries are then exactly those whose value names sort before the bad
    // value.
    std::stable_sort(values.begin(), values.end(), [](const TRegValue& a, const TRegValue& b) {
        return LessIgnoringCase(a.Name, b.Name);
    });
    return values;
}

TMatrixEntry EntryOf(const TRegValue& value) {
    TMatrixEntry entry;
    // A quoted value name is listed without its quotes.
    entry.Name = UnquoteValueName(value.Name);
    // At most the pair's size is copied. Shorter data fills only the front of the pair, and the
    // rest keeps the contents of a freshly built TMatrixEntry.
    std::copy_n(value.Data.begin(), std::min(value.Data.size(), entry.Pair.size()),
                entry.Pair.begin());
    return entry;
}
} // namespace

// The back end's reason follows the store's message after a blank line.
TRegistryStoreResult TRegistryStore::Failure(TStep step, const std::string& message) const {
    TRegistryStoreResult result{step, message};
    if (const std::string reason = Backend.LastError(); !reason.empty())
        result.Error += "\n\n" + reason;
    return result;
}

std::optional<std::string> TRegistryStore::FindExistingKey(const TRegistryPathList& paths) {
    for (std::string_view path : paths) {
        const std::string candidate(path);
        // Each path is probed read-only and closed at once, so the search leaves no key open.
        if (Backend.OpenKeyReadOnly(candidate)) {
            Backend.CloseKey();
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string> TRegistryStore::FindEditionKey(bool retail, bool premiere,
                                                          TRegistryStoreResult& failure) {
    const std::optional<std::string> editionKey = FindExistingKey(EditionPaths(retail, premiere));
    // A key that exists but does not open with full access fails the same way as a missing one.
    if (!editionKey || !Backend.OpenKey(*editionKey)) {
        failure = Failure(TStep::FindEdition, PathErrorMessage(EditionLabel(retail, premiere)));
        return std::nullopt;
    }
    // Later steps open the keys they need themselves.
    Backend.CloseKey();
    return editionKey;
}

TRegistryListResult TRegistryStore::List(bool retail, bool premiere) {
    TRegistryListResult result;
    const std::optional<std::string> editionKey = FindEditionKey(retail, premiere, result);
    if (!editionKey)
        return result;
    // CreateKey also opens the matrix key whose values are read next. A missing matrix key is
    // created empty and lists no entries.
    if (!Backend.CreateKey(MatrixKeyPath(*editionKey))) {
        // Only the base part is assigned, so Entries stays empty.
        static_cast<TRegistryStoreResult&>(result) =
            Failure(TStep::CreateMatrixKey, MatrixKeyErrorMessage(EditionLabel(retail, premiere)));
        return result;
    }
    TKeyCloser closer(Backend);
    for (const TRegValue& value : NamedValuesSorted(Backend.Values())) {
        if (!IsMatrixValue(value.Type, value.Data.size())) {
            // What was listed before stays listed.
            result.FailedAt = TStep::ReadValue;
            result.Error = InvalidValueMessage(value.Name);
            break;
        }
        result.Entries.push_back(EntryOf(value));
    }
    // A second sort is needed because unquoting can change the order: the value name "'b'" sorts
    // before "a", since a quote is below letters, but its entry name "b" sorts after "a".
    SortByName(result.Entries);
    return result;
}

// The largest byte of the pair decides whether the callback is called: a pair with every byte at
// 127 or less never calls it.
TRegistryStoreResult TRegistryStore::Write(bool retail, bool premiere, const std::string& name,
                                           const TMatrixPair& pair,
                                           const std::function<bool()>& allowLargeValues) {
    // Asked before the registry is touched at all, so declining leaves it as it was.
    if (*std::max_element(pair.begin(), pair.end()) > 127 && !allowLargeValues())
        return {TStep::Declined, {}};

    // Stays at None unless FindEditionKey fills in a failure, so a successful write returns it
    // unchanged.
    TRegistryStoreResult result;
    const std::optional<std::string> editionKey = FindEditionKey(retail, premiere, result);
    if (!editionKey)
        return result;
    // The matrix key, when missing, is created with the value in one change of the registry.
    switch (Backend.WriteBinaryInKey(MatrixKeyPath(*editionKey), name,
                                     std::string(pair.begin(), pair.end()))) {
    // KeyFailed and ValueFailed give the same messages as a failed matrix key in List and a failed
    // value write.
    case TRegistryBackend::TKeyWrite::KeyFailed:
        return Failure(TStep::CreateMatrixKey,
                       MatrixKeyErrorMessage(EditionLabel(retail, premiere)));
    case TRegistryBackend::TKeyWrite::ValueFailed:
        return Failure(TStep::WriteValue, WriteErrorText);
    case TRegistryBackend::TKeyWrite::Written:
        break;
    }
    return result;
}

} // namespace pellavo
