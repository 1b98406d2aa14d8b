/*
 * Helpers of the prompt layer that need no widgets: the application title, the routing of file
 * notices to a prompter, the cancelling-button rule and filter-string parsing.
 */
#include "platform/Prompter.h"

#include "core/io/AtomicFile.h"
#include "platform/FileNames.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace pellavo {

QString ApplicationTitle() {
    return QStringLiteral("Pellavo");
}

void ShowFileNoticesThrough(TPrompter& prompter, QObject& context) {
    // The notice becomes text on the calling thread and is queued to context's thread. The
    // prompter is held by reference, so it must outlive the handler.
    SetFileNoticeHandler([&prompter,
                          target = QPointer<QObject>(&context)](const std::string& notice) {
        const QString text = FileNameText(notice);
        QMetaObject::invokeMethod(
            target,
            [&prompter, text] { prompter.ShowMessage(TMsgKind::Warning, text, {TMsgButton::OK}); },
            Qt::QueuedConnection);
    });
}

// Cancel wins over No, and No over Abort: {Yes, No, Cancel} gives Cancel.
TMsgButton CancellingButton(const TMsgButtons& buttons) {
    for (TMsgButton b : {TMsgButton::Cancel, TMsgButton::No, TMsgButton::Abort})
        for (TMsgButton offered : buttons)
            if (offered == b)
                return b;
    return buttons.empty() ? TMsgButton::OK : buttons.front();
}

std::vector<TFileFilter> ParseFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    std::vector<TFileFilter> filters;
    // A trailing label without its pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters.push_back({parts[i], parts[i + 1]});
    return filters;
}

} // namespace pellavo
