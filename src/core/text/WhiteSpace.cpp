/*
 * Trims text by one of two rules: only the C library's six white-space characters, or every byte
 * up to 0x20. Both return a view into the caller's text, so the result lives no longer than that
 * text.
 */
#include "core/text/WhiteSpace.h"

namespace pellavo {

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view TrimWhiteSpace(std::string_view text) {
    constexpr const char* Blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    // The last non-blank cannot be missing once a first was found; for "  ab " first is 2 and last
    // is 3, giving substr(2, 2).
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

bool IsSpaceOrBelow(char c) {
    // The cast keeps bytes above 0x7F, negative as a signed char, from counting as blanks.
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view TrimSpaceOrBelow(std::string_view text) {
    while (!text.empty() && IsSpaceOrBelow(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpaceOrBelow(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace pellavo
