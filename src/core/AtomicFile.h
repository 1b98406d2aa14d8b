#pragma once
// Every file the editor writes goes through here: the bytes go to a temporary file beside the
// target, which then replaces the target in one rename. A failure leaves the old file whole.

#include <functional>
#include <string>
#include <string_view>

namespace pellavo {

struct TWriteResult {
    bool Ok = false;
    std::string Error; // the operating system's description of what failed, when !Ok
};

// Writes `data` as the whole new content of `path`. A symlink is followed, so the link stays
// and its target is replaced. An existing file keeps its permission bits.
[[nodiscard]] TWriteResult WriteFileAtomically(const std::string& path, std::string_view data);

// Test seam: the steps of an atomic write, in order. A hook that returns a non-empty text makes
// that step fail with it.
enum class TAtomicWriteStep { CreateTemp, Write, Flush, Rename };
using TAtomicWriteFault = std::function<std::string(TAtomicWriteStep)>;
void SetAtomicWriteFaultForTesting(TAtomicWriteFault fault);

} // namespace pellavo
