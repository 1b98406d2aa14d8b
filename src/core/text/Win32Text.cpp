/*
 * Converts between UTF-8 and UTF-16 through the Windows code-page calls, and turns Windows error
 * codes into report text. Each conversion calls the API twice: first with no buffer to learn the
 * length, then into a string of exactly that length. Error text comes from strerror for the codes
 * ErrnoFor maps to an errno. Otherwise it is the system's English message, with its trailing line
 * breaks, dots and spaces cut off.
 */
#include "core/text/Win32Text.h"

#include <cerrno>
#include <cstring>

#include <windows.h>

namespace pellavo {

std::optional<std::wstring> Utf8ToWide(const std::string& text) {
    // Empty input returns early, because a zero-length call returns 0, which the check below would
    // take for invalid text.
    if (text.empty())
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

namespace {
// A result of 0 means no errno matches, which sends Win32ErrorText on to the system message.
int ErrnoFor(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_NO_UNICODE_TRANSLATION:
        return EILSEQ;
    default:
        return 0;
    }
}
} // namespace

std::string Win32ErrorText(unsigned long error) {
    if (const int code = ErrnoFor(error))
        return std::strerror(code);
    char buffer[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                  buffer, sizeof buffer, nullptr);
    // Strips those four bytes from the end in any mix, so "The text.\r\n" becomes "The text".
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' ||
                          buffer[length - 1] == '.' || buffer[length - 1] == ' '))
        --length;
    // When nothing is left, as when FormatMessageA finds no message and returns 0, the code number
    // is reported instead.
    if (length == 0)
        return "Windows error " + std::to_string(error);
    return std::string(buffer, length);
}

} // namespace pellavo
