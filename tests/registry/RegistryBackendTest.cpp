// The registry back end of the platform the tests run on, against the shared table of cases.

#include "RegistryCases.h"
#include "registry/UserRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <random>

#ifdef _WIN32
#include "registry/Win32Registry.h"
#else
#include "../core/TempDir.h"
#include "registry/WineRegistry.h"
#endif

namespace pellavo::testing {

// gtest names a failing parameter by this.
void PrintTo(const TRegistryCase& test, std::ostream* out) {
    *out << test.Title;
}

namespace {

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string RandomDigits() {
    std::random_device random;
    return std::to_string(random()) + std::to_string(random());
}

#ifdef _WIN32
// A key of its own below HKEY_CURRENT_USER, deleted with everything below it afterwards.
class TScratchRegistry {
public:
    TScratchRegistry() : Root("Software\\Pellavo Tests\\" + RandomDigits()) {}
    ~TScratchRegistry() {
        const std::wstring root(Root.begin(), Root.end()); // plain ASCII
        RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
    }
    TScratchRegistry(const TScratchRegistry&) = delete;
    TScratchRegistry& operator=(const TScratchRegistry&) = delete;

    [[nodiscard]] std::unique_ptr<TRegistryBackend> Open() const {
        return std::make_unique<TWin32Registry>();
    }

    const std::string Root;
};
#else
// A Wine prefix of its own whose user.reg holds no key yet; no wineserver is looked for.
class TScratchRegistry {
public:
    TScratchRegistry() {
        WriteBytes(Prefix.File("user.reg"),
                   "WINE REGISTRY Version 2\n"
                   ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
                   "\n#arch=win64\n");
    }

    [[nodiscard]] std::unique_ptr<TRegistryBackend> Open() const {
        TWineRegistryOptions options;
        options.Prefix = Prefix.Path.string();
        options.ServerRoots = std::vector<std::string>{};
        return std::make_unique<TWineRegistry>(options);
    }

    TTempDir Prefix;
    const std::string Root = "Software\\Pellavo Tests\\" + RandomDigits();
};
#endif

class RegistryBackendTest : public ::testing::TestWithParam<TRegistryCase> {};

TEST_P(RegistryBackendTest, ReadsBackWhatItWrote) {
    TScratchRegistry scratch;
    const auto writer = scratch.Open();
    ASSERT_EQ(Lines(WriteCase(*writer, scratch.Root, GetParam())), "");
    EXPECT_EQ(Lines(CheckCase(*writer, scratch.Root, GetParam())), "");
    // Another instance finds the same, from what was stored rather than what was cached.
    EXPECT_EQ(Lines(CheckCase(*scratch.Open(), scratch.Root, GetParam())), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryBackendTest, ::testing::ValuesIn(RegistryCases()));

// The two platforms' back ends over one registry: tests/interop/windows.sh runs these with
// PELLAVO_REGISTRY_ROOT set, in the user's registry (under Wine, and on the build machine with
// WINEPREFIX naming the same prefix), one side writing and the other checking.
using TCaseStep = std::vector<std::string> (*)(TRegistryBackend&, const std::string&,
                                               const TRegistryCase&);

void ForEveryCaseInUserRegistry(TCaseStep step) {
    const char* root = std::getenv("PELLAVO_REGISTRY_ROOT");
    ASSERT_TRUE(root && *root) << "PELLAVO_REGISTRY_ROOT names no key";
    const auto registry = MakeUserRegistry();
    for (const TRegistryCase& test : RegistryCases())
        EXPECT_EQ(Lines(step(*registry, root, test)), "") << test.Title;
}

TEST(RegistryCrossCheck, DISABLED_WriteEveryCase) {
    ForEveryCaseInUserRegistry(WriteCase);
}

TEST(RegistryCrossCheck, DISABLED_CheckEveryCase) {
    ForEveryCaseInUserRegistry(CheckCase);
}

} // namespace
} // namespace pellavo::testing
