#pragma once
// The prompt layer: every message box, question, file dialog, modal run, beep, opened document
// and the screen height go through one interface, so tests can script and check them.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QDialog;
class QObject;

namespace pellavo {

enum class TMsgKind { Error, Warning, Confirmation, Information };

enum class TMsgButton { OK, Cancel, Abort, Retry, Ignore, Yes, No };
using TMsgButtons = std::vector<TMsgButton>;

enum class TBeepKind { Default, Question, Refused };

// One entry of a file dialog's filter list: its label and its patterns ("*.xcm;*.cqm").
struct TFileFilter {
    QString Label;
    QString Pattern;
    bool operator==(const TFileFilter& other) const {
        return Label == other.Label && Pattern == other.Pattern;
    }
};

// The settings of a file dialog. A dialog object keeps its record from one run to the next:
// the prompter writes back the chosen file name and filter.
struct TFileDialogSettings {
    QString Title;
    std::vector<TFileFilter> Filters;
    int FilterIndex = 0; // 0-based
    QString DefaultExt;  // without the dot; empty for none
    QString InitialDir;
    QString FileName; // proposed, and after a run the one chosen
    bool FileMustExist = false;
    bool PathMustExist = false;
    bool OverwritePrompt = false;
    bool CreatePrompt = false;
};

// Parses a filter in the "label|pattern|label|pattern" form.
std::vector<TFileFilter> ParseFilter(const QString& filter);

class TPrompter {
public:
    virtual ~TPrompter() = default;

    // A message box titled with the application title; gives the button pressed (closing a
    // box counts as its cancelling button: Cancel, No or Abort, else the only one).
    virtual TMsgButton ShowMessage(TMsgKind kind, const QString& text,
                                   const TMsgButtons& buttons) = 0;
    // File dialogs: the chosen path, or nothing when cancelled.
    virtual std::optional<QString> OpenFile(TFileDialogSettings& settings) = 0;
    virtual std::optional<QString> SaveFile(TFileDialogSettings& settings) = 0;
    // Runs a dialog modally; gives QDialog::Accepted or Rejected.
    virtual int RunModal(QDialog& dialog) = 0;
    virtual void Beep(TBeepKind kind) = 0;
    // Opens a document with the desktop's default viewer without waiting for it. `shown` is
    // told once, perhaps only later on the GUI thread, whether the desktop could show it.
    virtual void OpenDocument(const QString& path, std::function<void(bool shown)> shown) = 0;
    virtual int ScreenHeight() = 0;

    // Short forms of the common boxes.
    void Error(const QString& text) { ShowMessage(TMsgKind::Error, text, {TMsgButton::OK}); }
    bool Confirm(const QString& text) {
        return ShowMessage(TMsgKind::Confirmation, text, {TMsgButton::Yes, TMsgButton::No}) ==
               TMsgButton::Yes;
    }
};

// What closing a message box without a button gives: its Cancel, No or Abort button, else its
// first one.
TMsgButton CancellingButton(const TMsgButtons& buttons);

// Shows what the file layer tells the user (a file put back after a save that was killed) as a
// warning, from the event loop of `context`'s thread, whichever thread read the file.
void ShowFileNoticesThrough(TPrompter& prompter, QObject& context);

// The application title; it captions every message box.
QString ApplicationTitle();

} // namespace pellavo
