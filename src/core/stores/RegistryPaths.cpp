/*
 * Picks an edition's probe paths and label, builds the matrix key path and the store's messages,
 * and decides how value names unquote, which values count as pairs and how names sort.
 */
#include "core/stores/RegistryPaths.h"

namespace pellavo {

const char* const WriteErrorText = "Unable to write registry key.";
const char* const LargeValueWarning = "CCE may not be able to handle values > 127!";

// Both retail flags lead to the same one-path list, so the Premiere choice only changes the label
// for retail.
TRegistryPathList EditionPaths(bool retail, bool premiere) {
    if (retail)
        return premiere ? RetailPremierePaths : RetailPaths;
    return premiere ? TrialPremierePaths : TrialPaths;
}

std::string EditionLabel(bool retail, bool premiere) {
    std::string label = retail ? "CCE SP Retail" : "CCE SP Trial";
    if (premiere)
        label += " for Premiere";
    return label;
}

// For example, an edition path "X" gives "X\qmat".
std::string MatrixKeyPath(std::string_view editionPath) {
    std::string path(editionPath);
    path += '\\';
    path += MatrixKeyName;
    return path;
}

// For example, "'a''b'" gives a'b, while "'a'b'" and "'x" come back unchanged.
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
        // A doubled quote yields one quote, and the loop skips its second half.
        name += '\'';
        ++i;
    }
    // "''" would list as an empty name, which could never be exported back.
    return name.empty() ? unchanged : name;
}

// Only the three listed types are refused, so Binary, None or MultiString data pass when at most
// 128 bytes: Binary 128 gives true, Binary 129 gives false.
bool IsMatrixValue(std::uint32_t type, std::size_t size) {
    if (type == RegType::String || type == RegType::ExpandString || type == RegType::Dword)
        return false;
    return size <= MaxMatrixValueSize;
}

// Compares folded code points one at a time. When one name is a prefix of the other, the shorter
// sorts first: "Ab" is before "abc". Equal names give false both ways, so stable sorts keep them
// in their read order.
bool LessIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = FoldCase(DecodeUtf8Lenient(a, i));
        const char32_t cb = FoldCase(DecodeUtf8Lenient(b, j));
        if (ca != cb)
            return ca < cb;
    }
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
