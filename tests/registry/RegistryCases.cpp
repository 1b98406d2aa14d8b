/*
 * Builds the shared table of registry cases once and provides two steps that work on any back end:
 * one writes a case's values under a root key, and the other reads them back and lists every
 * difference. Each case names a key relative to the root, the writes to make, and the values
 * expected afterwards. Both steps return lines of text, which are empty when all went well. A
 * caller can run both steps on one back end, or write with one back end and check with another
 * over the same registry.
 */
#include "RegistryCases.h"

#include "core/stores/RegistryPaths.h"

#include <cstdio>
#include <map>

namespace pellavo::testing {

namespace {

// 128 bytes: byte i = (start + i * step) mod 256.
std::string Bytes(unsigned start, unsigned step, std::size_t count = 128) {
    std::string data(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<char>((start + i * step) % 256);
    return data;
}

TRegistryCase ManyValues() {
    TRegistryCase test{"more than 256 values in one key", "Many", {}, {}};
    char name[16];
    // 300 names, more than 256, each with its own data Bytes(i, 7), so a value read under the
    // wrong name would not match; "Pair 299" is 8 characters, well within the buffer.
    for (unsigned i = 0; i < 300; ++i) {
        std::snprintf(name, sizeof name, "Pair %03u", i);
        test.Writes.push_back({name, Bytes(i, 7)});
    }
    // Every write has a distinct name, so each is expected back unchanged.
    test.Expected = test.Writes;
    return test;
}

std::vector<TRegistryCase> MakeCases() {
    const std::vector<TRegWrite> binaries = {
        {"Ascending", Bytes(0, 1)},
        {"High bytes", Bytes(128, 1)},
        {"Zeros", std::string(128, '\0')},
        {"Ones", std::string(128, '\xff')},
        {"Line ends and quotes", std::string(64, '\r') + std::string(32, '\n') +
                                     std::string(16, '"') + std::string(16, '\\')},
        {"Empty", ""},
    };
    // The empty name addresses the key's default value; the others carry non-ASCII text, a
    // four-byte UTF-8 character, quotes, backslashes, brackets and a tab.
    const std::vector<TRegWrite> oddNames = {
        {"", Bytes(3, 3)}, // the key's default value
        {"Übergröße é ÿ", Bytes(5, 11)},
        {"日本語の行列", Bytes(6, 13)},
        {"Emoji \xF0\x9F\x98\x80 outside the BMP", Bytes(7, 17)},
        {"Quote \" backslash \\ end\\", Bytes(8, 19)},
        {"[brackets] = @ ; # % $ ' /", Bytes(9, 23)},
        {"Tab\there", Bytes(10, 29)},
    };
    // In the last case the names differ only in letter case, so the second write of each pair
    // replaces the data while the name keeps its first spelling: "Intra Pair" ends up holding
    // Bytes(1, 2).
    std::vector<TRegistryCase> cases = {
        {"a key whose parents are missing",
         "Parent\\Child\\Grandchild",
         {{"Pair", Bytes(1, 1)}},
         {{"Pair", Bytes(1, 1)}}},
        ManyValues(),
        {"binary values of 128 bytes, and an empty one", "Binary", binaries, binaries},
        {"names with non-ASCII and special characters", "Ääkköset ключ 鍵", oddNames, oddNames},
        {"a key name with brackets and quotes",
         "Special [key] \"quoted\" = é",
         {{"Pair", Bytes(2, 5)}},
         {{"Pair", Bytes(2, 5)}}},
        {"a name in another case replaces the value and keeps its spelling",
         "Case",
         {{"Intra Pair", Bytes(0, 1)},
          {"INTRA pAIR", Bytes(1, 2)},
          {"Ääni", Bytes(2, 3)},
          {"ÄÄNI", Bytes(3, 4)}},
         {{"Intra Pair", Bytes(1, 2)}, {"Ääni", Bytes(3, 4)}}},
    };
    return cases;
}

std::string Join(const std::string& root, const std::string& key) {
    // An empty case key stands for the root itself.
    return key.empty() ? root : root + "\\" + key;
}

// The keys from the root's first new child down to the case's key itself.
std::vector<std::string> KeyChain(const std::string& root, const std::string& key) {
    std::vector<std::string> chain;
    // Worked: root R and key Parent\Child\Grandchild give R\Parent and R\Parent\Child here, then
    // the full key below; a key with no backslash yields only R\key.
    for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1))
        chain.push_back(Join(root, key.substr(0, at)));
    chain.push_back(Join(root, key));
    return chain;
}

std::string Hex(const std::string& data) {
    std::string hex;
    // Room for two digits and the terminator; each byte becomes two lowercase hex digits, so 255
    // becomes "ff".
    char digits[4];
    for (unsigned char byte : data) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

// Each value once, by exact name.
std::map<std::string, TRegValue> ByName(const std::vector<TRegValue>& values,
                                        std::vector<std::string>& differences) {
    std::map<std::string, TRegValue> byName;
    for (const TRegValue& value : values)
        if (!byName.emplace(value.Name, value).second)
            differences.push_back("value \"" + value.Name + "\" is listed twice");
    return byName;
}

} // namespace

const std::vector<TRegistryCase>& RegistryCases() {
    // Built on the first call and then kept, so every caller gets the same objects.
    static const std::vector<TRegistryCase> cases = MakeCases();
    return cases;
}

std::vector<std::string> WriteCase(TRegistryBackend& registry, const std::string& root,
                                   const TRegistryCase& test) {
    const std::string key = Join(root, test.Key);
    // If the key cannot be created, the case ends with one line and nothing is written.
    if (!registry.CreateKey(key))
        return {"cannot create \"" + key + "\": " + registry.LastError()};
    std::vector<std::string> failures;
    for (const TRegWrite& value : test.Writes)
        if (!registry.WriteBinary(value.Name, value.Data))
            failures.push_back("cannot write \"" + value.Name + "\": " + registry.LastError());
    registry.CloseKey();
    return failures;
}

std::vector<std::string> CheckCase(TRegistryBackend& registry, const std::string& root,
                                   const TRegistryCase& test) {
    std::vector<std::string> differences;
    // Each ancestor is opened on its own, which shows the missing parents were created and not
    // only the leaf; any failure stops the check before values are compared.
    for (const std::string& key : KeyChain(root, test.Key))
        if (!registry.OpenKeyReadOnly(key))
            differences.push_back("key \"" + key + "\" does not open");
    if (!differences.empty())
        return differences;

    // Values is read after the last key in the chain, the case's own key, was opened.
    std::map<std::string, TRegValue> values = ByName(registry.Values(), differences);
    for (const TRegWrite& expected : test.Expected) {
        const std::string label = "value \"" + expected.Name + "\"";
        const auto found = values.find(expected.Name);
        if (found == values.end()) {
            differences.push_back(label + " is missing");
            continue;
        }
        if (found->second.Type != RegType::Binary)
            differences.push_back(label + " has type " + std::to_string(found->second.Type));
        if (found->second.Data != expected.Data)
            differences.push_back(label + " holds " + Hex(found->second.Data) + ", not " +
                                  Hex(expected.Data));
        // Matched values are removed, so whatever is left afterwards was never expected.
        values.erase(found);
    }
    for (const auto& [name, value] : values)
        differences.push_back("value \"" + name + "\" is not expected");
    registry.CloseKey();
    return differences;
}

} // namespace pellavo::testing
