/*
 * Drives the read, plan, apply and write cycle on one INI file. It retries from a fresh read while
 * the atomic write reports that the file changed since it was loaded.
 */
#include "core/stores/IniFileWrite.h"

#include "core/io/AtomicFile.h"
#include "core/formats/IniDocument.h"
#include "core/stores/IniMatrixStore.h"

#include <optional>

namespace pellavo {

TIniFileWriteResult WriteIniEntryToFile(const std::string& path, const std::string& name,
                                        const TMatrixPair& pair,
                                        const std::function<bool()>& allowReadOnly) {
    using TStep = TIniFileWriteResult::TStep;
    // Kept across attempts so that allowReadOnly is asked at most once.
    std::optional<bool> readOnlyAllowed;
    TWriteResult written;
    for (int attempt = 0; attempt < IniWriteAttempts; ++attempt) {
        TIniLoadResult loaded = LoadIniFile(path);
        if (!loaded.Ok)
            return {TStep::Read, loaded.Error};
        TIniPlanResult planned = PlanIniWrite(loaded.Document, name);
        if (!planned.Plan)
            return {TStep::Plan, planned.Error}; // the list cannot be read back whole
        if (planned.Plan->TargetIsReadOnly()) {
            if (!readOnlyAllowed)
                readOnlyAllowed = allowReadOnly();
            if (!*readOnlyAllowed)
                return {TStep::Declined, {}};
        }
        ApplyIniWrite(loaded.Document, std::move(*planned.Plan), pair);
        TWriteOptions options;
        // The identity seen at load lets the write refuse a file that was replaced meanwhile.
        options.Expected = loaded.Identity;
        written = WriteFileAtomically(path, loaded.Document.Content(), options);
        if (written.Ok)
            return {};
        // Any other write failure is not retried. After the last changed-file attempt, the same
        // Write error is returned.
        if (!written.TargetChanged)
            break;
    }
    return {TStep::Write, written.Error};
}

} // namespace pellavo
