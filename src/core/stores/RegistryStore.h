#pragma once
// The encoder's matrix lists in the registry of the current user: one binary value of 128 bytes
// per named pair, in the "qmat" key of an edition's key. Reaches the registry only through the
// back end it is given; returns what failed and asks its question through a callback, so that
// the dialogs show boxes and the command line prints lines.

#include "core/model/MatrixEntry.h"
#include "core/stores/RegistryPaths.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellavo {

class TRegistryBackend;

struct TRegistryStoreResult {
    enum class TStep {
        None,            // done
        FindEdition,     // no key of the edition exists, or it cannot be opened
        CreateMatrixKey, // the edition's matrix key is missing and cannot be created
        ReadValue,       // a value of the matrix key is not a pair
        Declined,        // the user kept a pair with large values from being written
        WriteValue       // the pair could not be stored
    };
    TStep FailedAt = TStep::None;
    // The message to show: the store's text, followed by the back end's reason when it has one.
    std::string Error;

    [[nodiscard]] bool Ok() const { return FailedAt == TStep::None; }
};

struct TRegistryListResult : TRegistryStoreResult {
    // Sorted without regard to case; after a ReadValue failure, the entries listed before it.
    std::vector<TMatrixEntry> Entries;
};

// What the import and export dialogs need of the store.
class TRegistryStoreApi {
public:
    virtual ~TRegistryStoreApi() = default;

    // The entries of an edition's matrix key; the key is created when missing.
    [[nodiscard]] virtual TRegistryListResult List(bool retail, bool premiere) = 0;

    // Writes `pair` as the value `name` (UTF-8) of the edition's matrix key, replacing one of
    // that name. `allowLargeValues` is asked before the registry is touched when a value is
    // above 127; false leaves the registry as it was (Declined).
    [[nodiscard]] virtual TRegistryStoreResult
    Write(bool retail, bool premiere, const std::string& name, const TMatrixPair& pair,
          const std::function<bool()>& allowLargeValues) = 0;
};

class TRegistryStore : public TRegistryStoreApi {
public:
    explicit TRegistryStore(TRegistryBackend& backend) : Backend(backend) {}

    [[nodiscard]] TRegistryListResult List(bool retail, bool premiere) override;
    [[nodiscard]] TRegistryStoreResult
    Write(bool retail, bool premiere, const std::string& name, const TMatrixPair& pair,
          const std::function<bool()>& allowLargeValues) override;

    // The first path of the list whose key exists and opens for reading.
    [[nodiscard]] std::optional<std::string> FindExistingKey(const TRegistryPathList& paths);

private:
    TRegistryBackend& Backend;

    // The edition's key that exists and opens with full access, or the failure.
    [[nodiscard]] std::optional<std::string> FindEditionKey(bool retail, bool premiere,
                                                            TRegistryStoreResult& failure);
    // A failure at `step`; the back end's reason, when it has one, follows the message.
    [[nodiscard]] TRegistryStoreResult Failure(TRegistryStoreResult::TStep step,
                                               const std::string& message) const;
};

} // namespace pellavo
