/*
 * Chooses the back end at compile time: Win32 on Windows builds, the Wine one on all other builds.
 */
#include "registry/UserRegistry.h"

#ifdef _WIN32
#include "registry/Win32Registry.h"
#else
#include "registry/WineRegistry.h"
#endif

namespace pellavo {

std::unique_ptr<TRegistryBackend> MakeUserRegistry() {
#ifdef _WIN32
    return std::make_unique<TWin32Registry>();
#else
    return std::make_unique<TWineRegistry>();
#endif
}

} // namespace pellavo
