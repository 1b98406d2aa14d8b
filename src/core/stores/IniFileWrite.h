#pragma once
// One entry written into an encoder's INI file on disk. The file is read, the entry applied and
// the file replaced, provided no other program changed it in between; when one did, the file is
// read and the entry applied again, so that the other program's change is kept.

#include "core/model/Matrix.h"

#include <functional>
#include <string>

namespace pellavo {

struct TIniFileWriteResult {
    enum class TStep { None, Read, Plan, Declined, Write };
    TStep FailedAt = TStep::None; // None: written
    std::string Error;            // the cause, for Read, Plan and Write

    [[nodiscard]] bool Ok() const { return FailedAt == TStep::None; }
};

// How often the file is read again when another program keeps changing it.
constexpr int IniWriteAttempts = 3;

// `allowReadOnly` is asked, once, when the entry to replace is a program's default; false
// leaves the file as it is (Declined).
[[nodiscard]] TIniFileWriteResult WriteIniEntryToFile(const std::string& path,
                                                      const std::string& name,
                                                      const TMatrixPair& pair,
                                                      const std::function<bool()>& allowReadOnly);

} // namespace pellavo
