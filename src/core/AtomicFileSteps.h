#pragma once
// Shared by the platforms' atomic writers: the failure a test injects into a step, if any.

#include "core/AtomicFile.h"

#include <string>

namespace pellavo {

[[nodiscard]] std::string InjectedFailure(TAtomicWriteStep step);

} // namespace pellavo
