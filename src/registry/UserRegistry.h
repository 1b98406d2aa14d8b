#pragma once
// The registry back end of the platform the program runs on.

#include "core/stores/RegistryBackend.h"

#include <memory>

namespace pellavo {

// The registry of the user running the editor: the Win32 registry on Windows, the Wine
// prefix's user.reg ($WINEPREFIX, else ~/.wine) elsewhere.
[[nodiscard]] std::unique_ptr<TRegistryBackend> MakeUserRegistry();

} // namespace pellavo
