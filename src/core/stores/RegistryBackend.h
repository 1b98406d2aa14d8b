#pragma once
// The registry of the current user, reduced to the operations the encoder registry store needs.
// Paths are relative to HKEY_CURRENT_USER with backslashes between key names; names are UTF-8.
// One key is open at a time; opening another closes the one before.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellavo {

struct TRegValue {
    std::string Name;       // empty for the key's default value
    std::uint32_t Type = 0; // RegType
    std::string Data;
};

class TRegistryBackend {
public:
    virtual ~TRegistryBackend() = default;

    // Opens a key for reading; succeeds exactly when it exists and may be read.
    virtual bool OpenKeyReadOnly(const std::string& path) = 0;
    // Opens an existing key with full access; never creates one.
    virtual bool OpenKey(const std::string& path) = 0;
    // Opens a key with full access, creating it (and its parents) when missing.
    virtual bool CreateKey(const std::string& path) = 0;
    // Every value of the open key with its type and data, read in one pass over the key so
    // that a listing costs the same per value however many the key holds.
    virtual std::vector<TRegValue> Values() = 0;
    // Writes a binary value, replacing one of the same name.
    virtual bool WriteBinary(const std::string& name, std::string_view data) = 0;
    virtual void CloseKey() = 0;

    enum class TKeyWrite { Written, KeyFailed, ValueFailed };
    // Writes a binary value into the key at `path`, creating the key (and its parents) when
    // missing, as one change of the registry where the back end can make it one; says which
    // part failed. Leaves no key open.
    virtual TKeyWrite WriteBinaryInKey(const std::string& path, const std::string& name,
                                       std::string_view data);

    // Why the last failed operation failed when the cause lies with the registry as a whole
    // (a missing hive, a program holding it) rather than with the key asked for; empty else.
    [[nodiscard]] virtual std::string LastError() const = 0;
};

} // namespace pellavo
