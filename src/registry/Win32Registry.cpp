/*
 * Keeps at most one key under HKEY_CURRENT_USER open at a time: opening or creating first closes
 * the key held, and Values and WriteBinary act on that key, giving nothing or false when none is
 * open. Paths and names come in as UTF-8 and are turned to UTF-16 for the wide API, so a path that
 * cannot be converted fails like a missing key.
 */
#include "registry/Win32Registry.h"

#ifdef _WIN32

#include "core/text/Win32Text.h"

namespace pellavo {

bool TWin32Registry::Open(const std::string& path, REGSAM access) {
    CloseKey();
    const auto wide = Utf8ToWide(path);
    return wide &&
           RegOpenKeyExW(HKEY_CURRENT_USER, wide->c_str(), 0, access, &Key) == ERROR_SUCCESS;
}

bool TWin32Registry::OpenKeyReadOnly(const std::string& path) {
    return Open(path, KEY_READ);
}

bool TWin32Registry::OpenKey(const std::string& path) {
    return Open(path, KEY_ALL_ACCESS);
}

bool TWin32Registry::CreateKey(const std::string& path) {
    CloseKey();
    const auto wide = Utf8ToWide(path);
    return wide &&
           RegCreateKeyExW(HKEY_CURRENT_USER, wide->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &Key, nullptr) == ERROR_SUCCESS;
}

std::vector<TRegValue> TWin32Registry::Values() {
    std::vector<TRegValue> values;
    DWORD count = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (!Key || RegQueryInfoKeyW(Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                 &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return values;
    // The longest name is counted without its terminating null, hence the extra one; both buffers
    // are sized once and reused for every value.
    std::wstring name(longestName + 1, L'\0');
    std::string data(longestData, '\0');
    for (DWORD index = 0; index < count; ++index) {
        // Reset on each pass because RegEnumValueW overwrites them with the sizes of the value
        // just read.
        DWORD nameLength = longestName + 1;
        DWORD dataSize = longestData;
        DWORD type = 0;
        // A value that cannot be read is skipped, and the rest are still listed.
        if (RegEnumValueW(Key, index, name.data(), &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE*>(data.data()), &dataSize) == ERROR_SUCCESS)
            values.push_back(
                {WideToUtf8(name.substr(0, nameLength)), type, data.substr(0, dataSize)});
    }
    return values;
}

bool TWin32Registry::WriteBinary(const std::string& name, std::string_view data) {
    const auto wide = Utf8ToWide(name);
    return Key && wide &&
           RegSetValueExW(Key, wide->c_str(), 0, REG_BINARY,
                          reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

void TWin32Registry::CloseKey() {
    if (Key)
        RegCloseKey(Key);
    // Cleared so that a later close, or the destructor, never closes the same handle twice.
    Key = nullptr;
}

} // namespace pellavo

#endif
