#pragma once
// The prompter of the program: Qt's message boxes, file dialogs and modal runs.

#include "platform/Prompter.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QFileDialog;
class QMessageBox;

namespace pellavo {

class TQtPrompter : public TPrompter {
public:
    TMsgButton ShowMessage(TMsgKind kind, const QString& text, const TMsgButtons& buttons) override;
    std::optional<QString> OpenFile(TFileDialogSettings& settings) override;
    std::optional<QString> SaveFile(TFileDialogSettings& settings) override;
    int RunModal(QDialog& dialog) override;
    void Beep(TBeepKind kind) override;
    void OpenDocument(const QString& path, std::function<void(bool shown)> shown) override;
    int ScreenHeight() override;

    // The window the prompts belong to. It stands in whenever no window of the program is
    // active, as right after a file dialog closed.
    void SetOwner(QWidget* owner) { Owner = owner; }
    // The window a prompt sits over: the open modal dialog, else the active window, else the
    // owner.
    [[nodiscard]] QWidget* PromptParent() const;

    // How long the desktop's opener may take to tell whether it found a viewer (ms); one still
    // running then is taken for a viewer that started.
    int DocumentViewerWait = 3000;

private:
    std::optional<QString> RunFileDialog(TFileDialogSettings& settings, bool save);

    QPointer<QWidget> Owner;
};

// Opens `path` with the free desktop's opener, xdg-open, without waiting for it. `shown` is told
// once, on the GUI thread: true when the opener ended having found a viewer, or is still running
// after `wait` ms as a viewer may (the viewer then keeps running); false when it ended otherwise
// or could not start.
void OpenWithDesktopOpener(const QString& path, int wait, std::function<void(bool shown)> shown);

// The box of a message prompt, ready to run over `parent`: the kind's icon, the application
// title, the text with its line breaks, and the buttons in the given order. As on Windows, the
// first button is the default one (Enter) and the cancelling one answers Esc.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, TMsgKind kind, const QString& text,
                                            const TMsgButtons& buttons);
// The button of `buttons` that closed `box`; a box closed otherwise gives its cancelling one.
TMsgButton PressedButton(const QMessageBox& box, const TMsgButtons& buttons);

// The file dialog of a prompt, set up from `settings` but not yet run.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const TFileDialogSettings& settings,
                                            bool save);

// One filter as Qt's file dialog reads it: the text the list shows, then the patterns Qt
// matches. The text is the label, with the patterns added when the label does not show them
// already; the patterns follow the Windows rules, where "*.*" is every file, with or without a
// dot. The dialog hides the pattern part (QFileDialog::HideNameFilterDetails).
QString QtNameFilter(const TFileFilter& filter);
// The position in `filters` of the filter chosen in a dialog made by MakeFileDialog.
int ChosenFilterIndex(const QFileDialog& dialog, const std::vector<TFileFilter>& filters);

} // namespace pellavo
