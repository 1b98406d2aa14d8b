/*
 * Answers the stores' prompts with no user present: dialogs count as rejected and messages are
 * printed on one line.
 */
#include "cli/CliPrompter.h"

#include "cli/CliArgs.h"

#include <QDialog>

#include <algorithm>

namespace pellavo::cli {

TMsgButton TCliPrompter::ShowMessage(TMsgKind kind, const QString& text,
                                     const TMsgButtons& buttons) {
    const bool canIgnore =
        std::find(buttons.begin(), buttons.end(), TMsgButton::Ignore) != buttons.end();
    // An ignorable warning passes silently when its option was given; any other message is printed
    // and cancelled.
    if (kind == TMsgKind::Warning && canIgnore && IgnoreWarnings)
        return TMsgButton::Ignore;
    std::string line = OneLine(text.toStdString());
    if (kind == TMsgKind::Warning && canIgnore)
        line += std::string(" Nothing was written; give ") + IgnoreOption + " to write anyway.";
    Failure(Io, line);
    // The cancelling choice, as a closed message box gives it.
    return CancellingButton(buttons);
}

// Never shown; Rejected is what a closed dialog returns.
int TCliPrompter::RunModal(QDialog&) {
    return QDialog::Rejected;
}

} // namespace pellavo::cli
