/*
 * Converts between UTF-8 and UTF-16 code point by code point: Utf8ToUtf16 decodes with
 * DecodeUtf8Lenient and encodes with AppendUtf16, and Utf16ToUtf8 joins surrogate pairs and
 * encodes with AppendUtf8.
 */
#include "core/text/Utf16Text.h"

#include "core/text/Utf8Text.h"

namespace pellavo {

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
        // U+1F600 becomes 0xF600 after the subtraction, which gives 0xD83D from its high ten bits
        // and 0xDE00 from its low ten.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // No code point takes more UTF-16 units than UTF-8 bytes, so this reserve is enough.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        AppendUtf16(out, DecodeUtf8Lenient(text, pos));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate followed directly by a low one is joined: D83D DE00 gives 0x10000
        // + 0xF400 + 0x200 = 0x1F600. Any other surrogate passes through alone.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace pellavo
