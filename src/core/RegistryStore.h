#pragma once
// The encoder's matrix lists in the registry of the current user: one binary value of 128 bytes
// per named pair, in the "qmat" key of an edition's key. Reports its failures through the
// prompter; reaches the registry only through the back end it is given.

#include "core/RegistryPaths.h"
#include "exchange/RegistryStoreApi.h"

#include <optional>
#include <string>

namespace pellavo {

class TPrompter;
class TRegistryBackend;

class TRegistryStore : public TRegistryStoreApi {
public:
    TRegistryStore(TPrompter& prompter, TRegistryBackend& backend);

    bool List(bool retail, bool premiere, std::vector<TMatrixEntry>& entries) override;
    TWriteOutcome Write(bool retail, bool premiere, const QString& name,
                        const TMatrixPair& pair) override;

    // The first path of the list whose key exists and opens for reading.
    [[nodiscard]] std::optional<std::string> FindExistingKey(const TRegistryPathList& paths);

private:
    TPrompter& Prompter;
    TRegistryBackend& Backend;

    // Opens the edition's matrix key with full access, creating it when missing; reports why
    // it could not.
    bool OpenMatrixKey(bool retail, bool premiere);
    // An error box; the back end's reason, when it has one, follows the message.
    void ShowError(const std::string& message);
};

} // namespace pellavo
