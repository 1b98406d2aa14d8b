#pragma once
// Shared by the platforms' atomic writers.

#include "core/io/AtomicFile.h"

#include <string>

namespace pellavo {

// The failure a test injects into a step, if any; empty when none.
[[nodiscard]] std::string InjectedFailure(TAtomicWriteStep step);
// Eight random letters and digits for a temporary name.
[[nodiscard]] std::string RandomTag();

} // namespace pellavo
