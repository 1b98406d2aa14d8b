#pragma once
// The two kinds of blank the readers trim. The encoders' forms are read as the encoders' C
// library reads them (sscanf, fscanf), skipping only its white space; the INI reader takes every
// byte up to the space for a blank, control bytes and NUL included.

#include <string_view>

namespace pellavo {

// The C library's white space in the "C" locale: blank, tab, line feed, CR, form feed, vertical
// tab.
[[nodiscard]] bool IsWhiteSpace(char c);
[[nodiscard]] std::string_view TrimWhiteSpace(std::string_view text);

// Any byte from 0x00 to 0x20: the space and every control byte below it.
[[nodiscard]] bool IsSpaceOrBelow(char c);
[[nodiscard]] std::string_view TrimSpaceOrBelow(std::string_view text);

} // namespace pellavo
