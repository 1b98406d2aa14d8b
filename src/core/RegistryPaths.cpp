/*
 * Builds the registry paths, labels and messages for the encoder's editions, and gives the rules
 * for reading its matrix values. Two flags, retail and premiere, pick one of four path lists and
 * the matching label. Value names are unquoted, value types and sizes are checked, and names are
 * compared ignoring case. The comparison decodes UTF-8 one code point at a time and folds capitals
 * with a small table of Unicode ranges.
 */
#include "core/RegistryPaths.h"

namespace pellavo {

const char* const WriteErrorText = "Unable to write registry key.";
const char* const LargeValueWarning = "CCE may not be able to handle values > 127!";

// Each pair of flags maps to exactly one of the four lists; nothing here checks whether the keys
// exist.
TRegistryPathList EditionPaths(bool retail, bool premiere) {
    if (retail)
        return premiere ? RetailPremierePaths : RetailPaths;
    return premiere ? TrialPremierePaths : TrialPaths;
}

// For example, retail false and premiere true gives the trial label followed by the premiere
// suffix.
std::string EditionLabel(bool retail, bool premiere) {
    std::string label = retail ? "CCE SP Retail" : "CCE SP Trial";
    if (premiere)
        label += " for Premiere";
    return label;
}

// Registry subkeys are joined with a backslash, so the matrix key sits directly under the edition
// path.
std::string MatrixKeyPath(std::string_view editionPath) {
    std::string path(editionPath);
    path += '\\';
    path += MatrixKeyName;
    return path;
}

// For example, "'it''s'" gives "it's". "'a'b'" comes back as it stands, because its inner quote is
// alone. A name shorter than two characters, or one not both opened and closed by a quote, also
// comes back unchanged.
std::string UnquoteValueName(std::string_view valueName) {
    const std::string unchanged(valueName);
    if (valueName.size() < 2 || valueName.front() != '\'' || valueName.back() != '\'')
        return unchanged;
    const std::string_view inner = valueName.substr(1, valueName.size() - 2);
    std::string name;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\'') {
            name += inner[i];
            continue;
        }
        // A quote inside must be doubled; a lone one means the name was not quoted by us.
        if (i + 1 >= inner.size() || inner[i + 1] != '\'')
            return unchanged;
        name += '\'';
        ++i;
    }
    // "''" would list as an empty name, which could never be exported back.
    return name.empty() ? unchanged : name;
}

// Any type except the two string types and DWORD is accepted, binary included, as long as it fits.
// A zero-length value passes too.
bool IsMatrixValue(std::uint32_t type, std::size_t size) {
    if (type == RegType::String || type == RegType::ExpandString || type == RegType::Dword)
        return false;
    return size <= MaxMatrixValueSize;
}

// A simple one-to-one lower-casing for ASCII, Latin-1, Latin Extended-A, basic Greek and Cyrillic
// capitals. Every other code point is returned as it is.
char32_t FoldCase(char32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    // 0xD7 is the multiplication sign, which has no lower case although it lies between the
    // capitals.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    // In these blocks capitals have even codes and small letters the next odd one, so setting bit
    // 0 folds: 0x100 gives 0x101, and 0x101 stays.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1;
    // Here the parity is reversed: the capital 0x139 becomes 0x13A, and even codes are already
    // small.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    // 0x3A2 is unassigned, so it is skipped rather than shifted.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

namespace {
// The next code point of UTF-8 text; a byte that starts no valid sequence stands for itself.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    // The leading bits give the length: 0xC3 >> 5 is 6, so 2. A continuation byte (0x80 to 0xBF)
    // gives 0.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    // A stray or truncated lead still advances one byte, so the caller's loop always makes
    // progress.
    if (length <= 1 || pos + length > text.size()) {
        ++pos;
        return lead;
    }
    // 0x7F >> length keeps the payload bits of the lead. For C3 A9: 0x03, then (0x03 << 6) | 0x29
    // gives 0xE9.
    char32_t c = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return lead;
        }
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    pos += length;
    return c;
}
} // namespace

// A strict weak ordering for the sorts in the store. Equal strings, or strings differing only in
// case, give false both ways.
bool LessIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = FoldCase(NextCodePoint(a, i));
        const char32_t cb = FoldCase(NextCodePoint(b, j));
        if (ca != cb)
            return ca < cb;
    }
    // Every folded code point matched, so a is less only if it ran out while b still has more;
    // "ab" is less than "ABc".
    return i >= a.size() && j < b.size();
}

std::string PathErrorMessage(std::string_view label) {
    return "'" + std::string(label) + "' path does not exist in registry.";
}

std::string MatrixKeyErrorMessage(std::string_view label) {
    return "Error accessing '" + std::string(label) + "' matrix path in registry.";
}

std::string InvalidValueMessage(std::string_view valueName) {
    return "Registry value '" + std::string(valueName) + "' has an invalid data type.";
}

} // namespace pellavo
