#pragma once
// The prompter of the tests: it records every prompt and answers from a queue that the test
// fills. A prompt that the queue does not expect is recorded in Unexpected and answered with
// the cancelling choice, so a test fails loudly instead of waiting on a window.

#include "platform/Prompter.h"

#include <deque>
#include <functional>
#include <variant>

namespace pellavo {

struct TPromptCall {
    enum class TKind { Message, OpenFile, SaveFile, Modal, Beep, OpenDocument };
    TKind Kind = TKind::Message;
    // Message boxes
    TMsgKind MsgKind = TMsgKind::Information;
    QString Title;
    QString Text;
    TMsgButtons Buttons;
    // File dialogs: the settings as the dialog was run with them
    TFileDialogSettings File;
    // Modal dialogs: the dialog's object name and window title
    QString DialogName;
    QString DialogTitle;
    TBeepKind BeepKind = TBeepKind::Default;
    QString Document;
};

class TScriptedPrompter : public TPrompter {
public:
    using TModalScript = std::function<int(QDialog&)>;

    // Queue the answer to the next message box, file dialog or modal dialog.
    void AnswerMessage(TMsgButton button);
    void AnswerFile(std::optional<QString> path);
    void AnswerModal(TModalScript script);
    void AnswerModal(int result);

    TMsgButton ShowMessage(TMsgKind kind, const QString& text, const TMsgButtons& buttons) override;
    std::optional<QString> OpenFile(TFileDialogSettings& settings) override;
    std::optional<QString> SaveFile(TFileDialogSettings& settings) override;
    int RunModal(QDialog& dialog) override;
    void Beep(TBeepKind kind) override;
    void OpenDocument(const QString& path, std::function<void(bool shown)> shown) override;
    int ScreenHeight() override { return ScreenHeightValue; }

    // The recorded prompts of one kind, in order.
    std::vector<TPromptCall> CallsOf(TPromptCall::TKind kind) const;
    std::vector<TPromptCall> Messages() const { return CallsOf(TPromptCall::TKind::Message); }
    std::vector<TBeepKind> Beeps() const;
    // Whether every queued answer was used.
    bool Drained() const { return Answers.empty(); }
    void Clear();

    int ScreenHeightValue = 2000;
    bool OpenDocumentResult = true; // what OpenDocument tells, at once
    std::vector<TPromptCall> Calls;
    std::vector<QString> Unexpected;

private:
    struct TFileAnswer {
        bool Chosen = false;
        QString Path;
    };
    using TAnswer = std::variant<TMsgButton, TFileAnswer, TModalScript>;
    std::deque<TAnswer> Answers;

    template <typename T> std::optional<T> Take(const QString& what);
    std::optional<QString> RunFile(TPromptCall::TKind kind, TFileDialogSettings& settings);
};

} // namespace pellavo
