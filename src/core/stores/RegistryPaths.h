#pragma once
// Where the four encoder editions keep their matrix lists in the registry of the current user,
// how the editions are named in messages, and the rules for the values of a matrix key.

#include "core/text/Utf8Text.h" // FoldCase, by which registry names compare

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellavo {

// Registry value types, as the Windows registry numbers them.
namespace RegType {
constexpr std::uint32_t None = 0;
constexpr std::uint32_t String = 1;
constexpr std::uint32_t ExpandString = 2;
constexpr std::uint32_t Binary = 3;
constexpr std::uint32_t Dword = 4;
constexpr std::uint32_t MultiString = 7;
} // namespace RegType

// One edition's key paths below HKEY_CURRENT_USER, probed in this order.
struct TRegistryPathList {
    const std::string_view* Paths;
    std::size_t Count;
    const std::string_view* begin() const { return Paths; }
    const std::string_view* end() const { return Paths + Count; }
};

namespace detail {
constexpr std::array<std::string_view, 3> TrialPathArray = {
    "Software\\Custom Technology\\Cinema Craft Encoder SP Trial",
    "Software\\Custom Technology\\Cinema Craft Encoder SP Beta",
    "Software\\Custom Technology\\CCE SP Trial Version",
};
constexpr std::array<std::string_view, 4> TrialPremierePathArray = {
    "Software\\Custom Technology\\Cinema Craft Encoder SP Trial Plug-in",
    "Software\\Custom Technology\\Cinema Craft Encoder SP Trial for Adobe Premiere",
    "Software\\Custom Technology\\Cinema Craft Encoder SP Beta for Adobe Premiere",
    "Software\\Custom Technology\\CCE SP Trial Version for Adobe Premiere",
};
// Both retail editions share one key.
constexpr std::array<std::string_view, 1> RetailPathArray = {
    "Software\\Custom Technology\\Cinema Craft Encoder SP",
};
} // namespace detail

constexpr TRegistryPathList TrialPaths = {detail::TrialPathArray.data(),
                                          detail::TrialPathArray.size()};
constexpr TRegistryPathList TrialPremierePaths = {detail::TrialPremierePathArray.data(),
                                                  detail::TrialPremierePathArray.size()};
constexpr TRegistryPathList RetailPaths = {detail::RetailPathArray.data(),
                                           detail::RetailPathArray.size()};
constexpr TRegistryPathList RetailPremierePaths = {detail::RetailPathArray.data(),
                                                   detail::RetailPathArray.size()};

// The sub-key of an edition's key that holds its matrix pairs.
constexpr std::string_view MatrixKeyName = "qmat";

// A value of a matrix key holds at most one pair.
constexpr std::size_t MaxMatrixValueSize = 128;

[[nodiscard]] TRegistryPathList EditionPaths(bool retail, bool premiere);

// The edition's name in messages: "CCE SP Trial", "CCE SP Trial for Premiere", "CCE SP Retail",
// "CCE SP Retail for Premiere".
[[nodiscard]] std::string EditionLabel(bool retail, bool premiere);

// The matrix key below an edition's key.
[[nodiscard]] std::string MatrixKeyPath(std::string_view editionPath);

// The entry name of a value name: a name enclosed in single quotes loses them, and each doubled
// quote inside stands for one. A name that is not enclosed is listed as it is; so is one whose
// quotes do not pair up (a lone quote inside), since it cannot have come from quoting.
[[nodiscard]] std::string UnquoteValueName(std::string_view valueName);

// Whether a value of this type and size can be read as a pair: text and numbers cannot, and
// neither can anything longer than a pair.
[[nodiscard]] bool IsMatrixValue(std::uint32_t type, std::size_t size);

// Orders names alphabetically with letter case ignored (UTF-8, FoldCase of Utf8Text.h).
[[nodiscard]] bool LessIgnoringCase(std::string_view a, std::string_view b);

// The messages of the registry store.
[[nodiscard]] std::string PathErrorMessage(std::string_view label);
[[nodiscard]] std::string MatrixKeyErrorMessage(std::string_view label);
[[nodiscard]] std::string InvalidValueMessage(std::string_view valueName);
extern const char* const WriteErrorText;
extern const char* const LargeValueWarning;

} // namespace pellavo
