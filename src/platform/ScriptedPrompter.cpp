/*
 * Records each prompt as a TPromptCall in Calls and answers it from the Answers queue, which the
 * Answer methods fill in the order the prompts will come. Take hands out the front answer only
 * when its kind matches the prompt. Otherwise it leaves the queue as it is and notes the prompt in
 * Unexpected, and the caller falls back to the cancelling button, no file, or QDialog::Rejected.
 * Beep and OpenDocument take nothing from the queue, so they never consume a scripted answer.
 */
#include "platform/ScriptedPrompter.h"

#include <QDialog>

namespace pellavo {

void TScriptedPrompter::AnswerMessage(TMsgButton button) {
    Answers.emplace_back(button);
}
void TScriptedPrompter::AnswerFile(std::optional<QString> path) {
    // An absent path is kept as Chosen false, which RunFile turns back into a cancelled dialog;
    // the empty QString stored beside it is never returned.
    Answers.emplace_back(TFileAnswer{path.has_value(), path.value_or(QString())});
}
void TScriptedPrompter::AnswerModal(TModalScript script) {
    Answers.emplace_back(script);
}
void TScriptedPrompter::AnswerModal(int result) {
    // A fixed result becomes a script that ignores the dialog, so RunModal has a single path for
    // both overloads.
    Answers.emplace_back(TModalScript([result](QDialog&) { return result; }));
}

template <typename T> std::optional<T> TScriptedPrompter::Take(const QString& what) {
    // A mismatch pops nothing: after a stray message prompt, a file answer queued at the front
    // still waits for the file dialog it was meant for.
    if (Answers.empty() || !std::holds_alternative<T>(Answers.front())) {
        Unexpected.push_back(what);
        return std::nullopt;
    }
    std::optional<T> answer = std::get<T>(Answers.front());
    Answers.pop_front();
    return answer;
}

TMsgButton TScriptedPrompter::ShowMessage(TMsgKind kind, const QString& text,
                                          const TMsgButtons& buttons) {
    TPromptCall call;
    call.Kind = TPromptCall::TKind::Message;
    call.MsgKind = kind;
    call.Title = ApplicationTitle();
    call.Text = text;
    call.Buttons = buttons;
    // The call is recorded before the answer is taken, so Calls lists the prompt even when it
    // turns out to be unexpected.
    Calls.push_back(call);
    const auto answer = Take<TMsgButton>("message: " + text);
    return answer ? *answer : CancellingButton(buttons);
}

std::optional<QString> TScriptedPrompter::RunFile(TPromptCall::TKind kind,
                                                  TFileDialogSettings& settings) {
    TPromptCall call;
    call.Kind = kind;
    call.File = settings;
    Calls.push_back(call);
    const auto answer = Take<TFileAnswer>("file dialog: " + settings.Title);
    // A cancelled or unexpected answer leaves settings untouched, as a dialog closed without a
    // choice would.
    if (!answer || !answer->Chosen)
        return std::nullopt;
    // The chosen path is written back into settings, so callers that read FileName afterwards see
    // it as after a real dialog.
    settings.FileName = answer->Path;
    return answer->Path;
}

std::optional<QString> TScriptedPrompter::OpenFile(TFileDialogSettings& settings) {
    return RunFile(TPromptCall::TKind::OpenFile, settings);
}

std::optional<QString> TScriptedPrompter::SaveFile(TFileDialogSettings& settings) {
    return RunFile(TPromptCall::TKind::SaveFile, settings);
}

int TScriptedPrompter::RunModal(QDialog& dialog) {
    TPromptCall call;
    call.Kind = TPromptCall::TKind::Modal;
    call.DialogName = dialog.objectName();
    call.DialogTitle = dialog.windowTitle();
    Calls.push_back(call);
    const auto script = Take<TModalScript>("modal dialog: " + dialog.windowTitle());
    const int result = script ? (*script)(dialog) : QDialog::Rejected;
    // The dialog's result is set as exec() would leave it, so code reading dialog.result() later
    // sees the scripted value, or Rejected when no script was queued.
    dialog.setResult(result);
    return result;
}

void TScriptedPrompter::Beep(TBeepKind kind) {
    TPromptCall call;
    call.Kind = TPromptCall::TKind::Beep;
    call.BeepKind = kind;
    Calls.push_back(call);
}

void TScriptedPrompter::OpenDocument(const QString& path, std::function<void(bool shown)> shown) {
    TPromptCall call;
    call.Kind = TPromptCall::TKind::OpenDocument;
    call.Document = path;
    Calls.push_back(call);
    // The callback runs at once and on the caller's stack, never later; a null callback is
    // skipped.
    if (shown)
        shown(OpenDocumentResult);
}

std::vector<TPromptCall> TScriptedPrompter::CallsOf(TPromptCall::TKind kind) const {
    std::vector<TPromptCall> result;
    for (const TPromptCall& call : Calls)
        if (call.Kind == kind)
            result.push_back(call);
    return result;
}

std::vector<TBeepKind> TScriptedPrompter::Beeps() const {
    std::vector<TBeepKind> result;
    for (const TPromptCall& call : CallsOf(TPromptCall::TKind::Beep))
        result.push_back(call.BeepKind);
    return result;
}

void TScriptedPrompter::Clear() {
    // The queued answers are emptied too, so Drained is true after Clear.
    Calls.clear();
    Unexpected.clear();
    Answers.clear();
}

} // namespace pellavo
