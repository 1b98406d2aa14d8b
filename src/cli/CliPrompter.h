#pragma once
// The prompt layer of the command line: the stores report their errors through it, and it
// prints them on stderr. Nobody is there to answer a question, so each has its answer fixed
// by an option of the command.

#include "cli/CliCommand.h"
#include "platform/Prompter.h"

namespace pellavo::cli {

class TCliPrompter : public TPrompter {
public:
    // `ignoreWarnings`: a warning with an Ignore button is answered Ignore, else Abort.
    TCliPrompter(TCliIo& io, bool ignoreWarnings, const char* ignoreOption)
        : Io(io), IgnoreWarnings(ignoreWarnings), IgnoreOption(ignoreOption) {}

    TMsgButton ShowMessage(TMsgKind kind, const QString& text, const TMsgButtons& buttons) override;
    std::optional<QString> OpenFile(TFileDialogSettings&) override { return std::nullopt; }
    std::optional<QString> SaveFile(TFileDialogSettings&) override { return std::nullopt; }
    int RunModal(QDialog&) override;
    void Beep(TBeepKind) override {}
    bool OpenDocument(const QString&) override { return false; }
    int ScreenHeight() override { return 0; }

private:
    TCliIo& Io;
    bool IgnoreWarnings;
    const char* IgnoreOption;
};

} // namespace pellavo::cli
