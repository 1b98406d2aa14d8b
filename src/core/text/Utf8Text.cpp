/*
 * Decodes and encodes UTF-8 one code point at a time, and folds letters to lower case. Both
 * decoders take the sequence length from the lead byte via SequenceLength, then gather six bits
 * from each continuation byte; they differ on a bad sequence. DecodeUtf8Lenient never fails: it
 * consumes the lone lead byte and returns its value, so every call advances `pos`.
 * DecodeUtf8Strict returns nothing with `pos` left in place, and it also rejects overlong forms,
 * surrogates and values above U+10FFFF. AppendUtf8 writes the shortest form of a code point.
 */
#include "core/text/Utf8Text.h"

namespace pellavo {

namespace {
// The length of the sequence a lead byte starts: 1 for ASCII, 0 for a byte that starts none.
int SequenceLength(unsigned char lead) {
    // Continuation bytes (0x80-0xBF) and bytes from 0xF8 up start no sequence and give 0.
    return lead < 0x80             ? 1
           : (lead & 0xE0) == 0xC0 ? 2
           : (lead & 0xF0) == 0xE0 ? 3
           : (lead & 0xF8) == 0xF0 ? 4
                                   : 0;
}
} // namespace

char32_t DecodeUtf8Lenient(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    const int length = SequenceLength(lead);
    // ASCII, a byte that starts no sequence, and a sequence cut off by the end of the text each
    // return the lead byte alone.
    if (length <= 1 || pos + length > text.size()) {
        ++pos;
        return lead;
    }
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    char32_t c = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        // A bad continuation consumes only the lead, so the next call starts one byte after it.
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return lead;
        }
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    pos += length;
    return c;
}

std::optional<char32_t> DecodeUtf8Strict(std::string_view text, std::size_t& pos) {
    static constexpr char32_t Minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    const int length = SequenceLength(lead);
    if (length == 0 || pos + length > text.size())
        return std::nullopt;
    // ASCII is taken whole, since the mask 0x7F >> 1 would drop its top bit.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    // Minimum, indexed by length, rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (c < Minimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    pos += length;
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t FoldCase(char32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    // Latin-1 capitals C0-DE, except the multiplication sign D7, sit 0x20 below their small
    // letters: 0xC9 gives 0xE9.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    // In these Latin Extended-A runs capitals are even and small letters odd, so setting bit 0
    // folds 0x100 to 0x101 and leaves small letters alone; in the next runs capitals are odd and
    // fold by adding 1, e.g. 0x141 to 0x142.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    // Greek capitals fold 0x20 up; 0x3A2 is skipped because no letter is assigned there.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    // The Cyrillic capitals 0x400-0x40F fold 0x50 up, to 0x450-0x45F.
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

} // namespace pellavo
