#pragma once
// Between the core's UTF-8 text and the wide text of the Windows API; Windows builds only.

#ifdef _WIN32

#include <optional>
#include <string>

namespace pellavo {

// The UTF-16 form of UTF-8 text; nothing when the text is not valid UTF-8.
[[nodiscard]] std::optional<std::wstring> Utf8ToWide(const std::string& text);
[[nodiscard]] std::string WideToUtf8(const std::wstring& text);
// A Windows error code as the text the core reports for it: the C library's description where
// an errno says the same (as on other systems), else the system's English message.
[[nodiscard]] std::string Win32ErrorText(unsigned long error);

} // namespace pellavo

#endif
