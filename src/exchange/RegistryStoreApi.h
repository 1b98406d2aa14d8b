#pragma once
// What the import and export dialogs need of the encoder registry store. The store reports its
// own failures through the prompter; an error it does not handle itself is thrown as a
// TStoreError, which the dialog reports like any other unhandled failure.

#include "core/MatrixEntry.h"

#include <QString>
#include <stdexcept>
#include <vector>

namespace pellavo {

// A failure that the store method does not handle: the dialog shows its text in an error box
// and skips the change handler of that store choice.
class TStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a writer ended. The export dialog closes with Cancel after a failure, so the main window
// does not sound its success beep; a decision of the user (Abort at a warning) is no failure.
enum class TWriteOutcome { Written, Declined, Failed };

class TRegistryStoreApi {
public:
    virtual ~TRegistryStoreApi() = default;

    // Lists the entries of an edition's matrix key, sorted without regard to case, into
    // `entries`. Gives false when it stopped after reporting a failure (the list then holds
    // what was found before); throws TStoreError for a value it cannot take, after `entries`
    // received the entries listed before it.
    virtual bool List(bool retail, bool premiere, std::vector<TMatrixEntry>& entries) = 0;

    // Writes `pair` as the value `name` of the edition's matrix key. Every failure has been
    // reported, and every warning answered, when it returns.
    virtual TWriteOutcome Write(bool retail, bool premiere, const QString& name,
                                const TMatrixPair& pair) = 0;
};

} // namespace pellavo
