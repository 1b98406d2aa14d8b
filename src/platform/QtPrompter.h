#pragma once
// The prompter of the program: Qt's message boxes, file dialogs and modal runs.

#include "platform/Prompter.h"

class QWidget;

namespace pellavo {

class TQtPrompter : public TPrompter {
public:
    TMsgButton ShowMessage(TMsgKind kind, const QString& text, const TMsgButtons& buttons) override;
    std::optional<QString> OpenFile(TFileDialogSettings& settings) override;
    std::optional<QString> SaveFile(TFileDialogSettings& settings) override;
    int RunModal(QDialog& dialog) override;
    void Beep(TBeepKind kind) override;
    bool OpenDocument(const QString& path) override;
    int ScreenHeight() override;

private:
    std::optional<QString> RunFileDialog(TFileDialogSettings& settings, bool save);
};

} // namespace pellavo
