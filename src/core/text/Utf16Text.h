#pragma once
// UTF-16 text, as registry files keep names and strings, to and from the core's UTF-8 text, the
// same on every system. (The Windows API's own conversions, with its stricter rules, are in
// Win32Text.h.)

#include <string>
#include <string_view>

namespace pellavo {

// Appends a code point as UTF-16: one unit, or a surrogate pair above U+FFFF.
void AppendUtf16(std::u16string& out, char32_t c);

// UTF-8 text decoded leniently (see DecodeUtf8Lenient), as Wine reads a registry file: a byte
// that starts no complete sequence stands for its Latin-1 character.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);
// A lone surrogate is kept as its three-byte form, so that it survives the way back.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);

} // namespace pellavo
