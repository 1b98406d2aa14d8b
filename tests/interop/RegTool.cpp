// A small command line tool for the Wine interoperability script: exports and lists the matrix
// pairs of a Wine prefix's retail edition key through the editor's own registry store.
//
//   pellavo_regtool write <prefix> <name> <256 hex digits>
//   pellavo_regtool list <prefix>          (one "name<TAB>hex" line per pair)
//
// Exit status 0 on success; 1 with the store's message on standard error otherwise.
#include "core/stores/RegistryStore.h"
#include "registry/WineRegistry.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

using namespace pellavo;

bool ParseHex(const std::string& hex, TMatrixPair& pair) {
    if (hex.size() != 2 * pair.size())
        return false;
    for (std::size_t i = 0; i < pair.size(); ++i)
        pair[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return true;
}

std::string ToHex(const TMatrixPair& pair) {
    std::string hex;
    char digits[3];
    for (std::uint8_t byte : pair) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

int Report(const TRegistryStoreResult& result) {
    std::cerr << result.Error << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: pellavo_regtool write <prefix> <name> <hex> | list <prefix>\n";
        return 2;
    }
    const std::string command = argv[1];
    TWineRegistryOptions options;
    options.Prefix = argv[2];
    TWineRegistry backend(options);
    TRegistryStore store(backend);

    if (command == "write" && argc == 5) {
        TMatrixPair pair{};
        if (!ParseHex(argv[4], pair)) {
            std::cerr << "the pair must be 256 hex digits\n";
            return 2;
        }
        // Values above 127 are written too.
        const TRegistryStoreResult written =
            store.Write(true, false, argv[3], pair, [] { return true; });
        return written.Ok() ? 0 : Report(written);
    }
    if (command == "list") {
        const TRegistryListResult listed = store.List(true, false);
        if (!listed.Ok())
            return Report(listed);
        for (const TMatrixEntry& entry : listed.Entries)
            std::cout << entry.Name << "\t" << ToHex(entry.Pair) << "\n";
        return 0;
    }
    std::cerr << "unknown command " << command << "\n";
    return 2;
}
