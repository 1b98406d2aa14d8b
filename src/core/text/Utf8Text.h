#pragma once
// UTF-8 text one code point at a time, and the simple case folding that names compare by.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellavo {

// The code point of the UTF-8 sequence at `pos` (which must lie inside `text`); `pos` moves past
// it. A byte that starts no complete sequence stands for the Latin-1 character of that number
// and is taken alone. Sequences are not checked further: overlong forms and surrogates decode
// as they are written.
[[nodiscard]] char32_t DecodeUtf8Lenient(std::string_view text, std::size_t& pos);

// The code point of the UTF-8 sequence at `pos` (which must lie inside `text`), `pos` moving past
// it; nothing, with `pos` left where it was, when the sequence is not valid (overlong forms,
// surrogates and values above U+10FFFF included).
[[nodiscard]] std::optional<char32_t> DecodeUtf8Strict(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a code point; a surrogate gets its three-byte form.
void AppendUtf8(std::string& out, char32_t c);

// Simple case folding of one code point, as names compare: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic letters fold to lower case; anything else stays.
[[nodiscard]] char32_t FoldCase(char32_t c);

} // namespace pellavo
