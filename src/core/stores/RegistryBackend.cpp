/*
 * Default WriteBinaryInKey: creates or opens the key, writes the value and closes the key as
 * separate back-end calls, then reports which of the two steps failed.
 */
#include "core/stores/RegistryBackend.h"

namespace pellavo {

TRegistryBackend::TKeyWrite TRegistryBackend::WriteBinaryInKey(const std::string& path,
                                                               const std::string& name,
                                                               std::string_view data) {
    // When the key cannot be created nothing is open, so the function returns without calling
    // CloseKey.
    if (!CreateKey(path))
        return TKeyWrite::KeyFailed;
    const bool written = WriteBinary(name, data);
    CloseKey();
    return written ? TKeyWrite::Written : TKeyWrite::ValueFailed;
}

} // namespace pellavo
