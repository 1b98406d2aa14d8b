/*
 * Wraps one key handle under HKEY_CURRENT_USER as a registry backend: a key is opened or created
 * by its path, its values are listed or a binary value written, then the key is closed. Open and
 * CreateKey close any key held before, so one object holds at most one handle at a time. Paths and
 * names are UTF-8 on this side and cross to the wide-character API through Wide and Narrow.
 */
#include "platform/Win32Registry.h"

#ifdef _WIN32

namespace pellavo {

namespace {
std::wstring Wide(const std::string& text) {
    // Empty text returns at once, so the conversion is never called with a zero length.
    if (text.empty())
        return {};
    // The first call, without a buffer, returns the size needed; the second fills a string of
    // exactly that size. Passing the byte count rather than -1 keeps a terminating null out of the
    // result.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// The length comes from the registry call, so the text need not end in a null; zero gives an empty
// string without calling the conversion.
std::string Narrow(const wchar_t* text, DWORD length) {
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr,
                        nullptr);
    return narrow;
}
} // namespace

bool TWin32Registry::Open(const std::string& path, REGSAM access) {
    CloseKey();
    return RegOpenKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, access, &Key) == ERROR_SUCCESS;
}

bool TWin32Registry::OpenKeyReadOnly(const std::string& path) {
    return Open(path, KEY_READ);
}

bool TWin32Registry::OpenKey(const std::string& path) {
    return Open(path, KEY_ALL_ACCESS);
}

bool TWin32Registry::CreateKey(const std::string& path) {
    CloseKey();
    return RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &Key,
                           nullptr) == ERROR_SUCCESS;
}

std::vector<TRegValue> TWin32Registry::Values() {
    std::vector<TRegValue> values;
    DWORD count = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    // With no open key, or a failed query, the list is empty.
    if (!Key || RegQueryInfoKeyW(Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                 &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return values;
    // The longest name is counted without its terminating null, hence the extra character; data
    // lengths are in bytes.
    std::wstring name(longestName + 1, L'\0');
    std::string data(longestData, '\0');
    for (DWORD index = 0; index < count; ++index) {
        // Both sizes are set again on every pass, because RegEnumValueW overwrites them with the
        // lengths of the value it read.
        DWORD nameLength = longestName + 1;
        DWORD dataSize = longestData;
        DWORD type = 0;
        // A value that fails to enumerate is skipped, and the listing goes on with the next index.
        if (RegEnumValueW(Key, index, name.data(), &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE*>(data.data()), &dataSize) == ERROR_SUCCESS)
            values.push_back({Narrow(name.data(), nameLength), type, data.substr(0, dataSize)});
    }
    return values;
}

bool TWin32Registry::WriteBinary(const std::string& name, std::string_view data) {
    // Without an open key nothing is written and the result is false.
    return Key && RegSetValueExW(Key, Wide(name).c_str(), 0, REG_BINARY,
                                 reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

void TWin32Registry::CloseKey() {
    if (Key)
        RegCloseKey(Key);
    // Key is nulled after closing, so a second CloseKey, or an Open that follows, finds no handle
    // to close twice.
    Key = nullptr;
}

} // namespace pellavo

#endif
