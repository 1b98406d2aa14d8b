/*
 * The back end owns a single key handle: copying is deleted so two objects never close one handle,
 * and the destructor closes any key still open.
 */
#pragma once
// The registry of the current user through the Win32 API (HKEY_CURRENT_USER).

#ifdef _WIN32

#include "core/stores/RegistryBackend.h"

#include <windows.h>

namespace pellavo {

class TWin32Registry : public TRegistryBackend {
public:
    TWin32Registry() = default;
    TWin32Registry(const TWin32Registry&) = delete;
    TWin32Registry& operator=(const TWin32Registry&) = delete;
    ~TWin32Registry() override { CloseKey(); }

    bool OpenKeyReadOnly(const std::string& path) override;
    bool OpenKey(const std::string& path) override;
    bool CreateKey(const std::string& path) override;
    std::vector<TRegValue> Values() override;
    bool WriteBinary(const std::string& name, std::string_view data) override;
    void CloseKey() override;
    // Failures show only as false or an empty list.
    [[nodiscard]] std::string LastError() const override { return {}; }

private:
    HKEY Key = nullptr;
    bool Open(const std::string& path, REGSAM access);
};

} // namespace pellavo

#endif
