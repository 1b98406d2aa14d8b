#include "platform/Win32Registry.h"

#ifdef _WIN32

namespace pellavo {

namespace {
std::wstring Wide(const std::string& text) {
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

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

std::vector<std::string> TWin32Registry::ValueNames() {
    std::vector<std::string> names;
    DWORD count = 0;
    DWORD longest = 0;
    if (!Key || RegQueryInfoKeyW(Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                 &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return names;
    std::wstring buffer(longest + 1, L'\0');
    for (DWORD index = 0; index < count; ++index) {
        DWORD length = longest + 1;
        if (RegEnumValueW(Key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
            names.push_back(Narrow(buffer.data(), length));
    }
    return names;
}

std::optional<TRegValueInfo> TWin32Registry::ValueInfo(const std::string& name) {
    DWORD type = 0;
    DWORD size = 0;
    if (!Key ||
        RegQueryValueExW(Key, Wide(name).c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return TRegValueInfo{type, size};
}

std::optional<std::string> TWin32Registry::ReadValue(const std::string& name) {
    const auto info = ValueInfo(name);
    if (!info)
        return std::nullopt;
    std::string data(info->Size, '\0');
    DWORD size = static_cast<DWORD>(data.size());
    if (RegQueryValueExW(Key, Wide(name).c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size);
    return data;
}

bool TWin32Registry::WriteBinary(const std::string& name, std::string_view data) {
    return Key && RegSetValueExW(Key, Wide(name).c_str(), 0, REG_BINARY,
                                 reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

void TWin32Registry::CloseKey() {
    if (Key)
        RegCloseKey(Key);
    Key = nullptr;
}

} // namespace pellavo

#endif
