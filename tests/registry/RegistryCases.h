#pragma once
// One table of registry cases for every back end: each case is written below a root key, then
// checked, by the same back end or by the other platform's back end reading the same registry.

#include "core/stores/RegistryBackend.h"

#include <string>
#include <vector>

namespace pellavo::testing {

struct TRegWrite {
    std::string Name;
    std::string Data; // written as a binary value
};

struct TRegistryCase {
    std::string Title;
    std::string Key;                 // below the root; its parents below the root do not exist yet
    std::vector<TRegWrite> Writes;   // in this order
    std::vector<TRegWrite> Expected; // every value of the key afterwards, in any order
};

[[nodiscard]] const std::vector<TRegistryCase>& RegistryCases();

// Creates the case's key (with its parents) and writes its values; gives what failed.
[[nodiscard]] std::vector<std::string>
WriteCase(TRegistryBackend& registry, const std::string& root, const TRegistryCase& test);
// Compares the key and its parents with the case's expectation; gives every difference.
[[nodiscard]] std::vector<std::string>
CheckCase(TRegistryBackend& registry, const std::string& root, const TRegistryCase& test);

} // namespace pellavo::testing
