/*
 * Carries out the prompt layer with Qt widgets: message boxes built from the offered buttons, file
 * dialogs built from their settings and written back to them, modal runs, beeps and opened
 * documents. Each prompt is parented to the active modal widget, else the active window, else
 * Owner. Filters reach Qt as shown text followed by a pattern list Qt hides, and the chosen one is
 * matched back to an index. On Unix other than macOS, a document is opened by an xdg-open process.
 * Its exit code, a failure to start, or its running past a wait tells the caller whether the
 * document was shown.
 */
#include "platform/QtPrompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <set>
#include <utility>

namespace pellavo {

namespace {
QMessageBox::StandardButton ToStandard(TMsgButton button) {
    switch (button) {
    case TMsgButton::OK:
        return QMessageBox::Ok;
    case TMsgButton::Cancel:
        return QMessageBox::Cancel;
    case TMsgButton::Abort:
        return QMessageBox::Abort;
    case TMsgButton::Retry:
        return QMessageBox::Retry;
    case TMsgButton::Ignore:
        return QMessageBox::Ignore;
    case TMsgButton::Yes:
        return QMessageBox::Yes;
    case TMsgButton::No:
        return QMessageBox::No;
    }
    // Only reached with a value outside the enum.
    return QMessageBox::Ok;
}

QMessageBox::Icon ToIcon(TMsgKind kind) {
    switch (kind) {
    case TMsgKind::Error:
        return QMessageBox::Critical;
    case TMsgKind::Warning:
        return QMessageBox::Warning;
    case TMsgKind::Confirmation:
        return QMessageBox::Question;
    case TMsgKind::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

} // namespace

namespace {
// The text the filter list shows: the label, with the patterns added when it does not show
// them already ("XviD custom matrix (*.xcm)" stays as it is).
QString ShownFilterText(const TFileFilter& filter) {
    QString patterns = filter.Pattern;
    patterns.replace(';', ' ');
    const bool labelShowsPatterns = filter.Label.endsWith("(" + filter.Pattern + ")") ||
                                    filter.Label.endsWith("(" + patterns + ")");
    return labelShowsPatterns ? filter.Label : filter.Label + " (" + patterns + ")";
}
} // namespace

// The shown text is followed by the patterns Qt matches with, which it hides when details are
// hidden. "*.*" becomes "*" so that names without a dot match too. Example: label "Matrices" with
// "*.xcm;*.*" gives "Matrices (*.xcm *.*) (*.xcm *)".
QString QtNameFilter(const TFileFilter& filter) {
    QStringList matched = filter.Pattern.split(';', Qt::SkipEmptyParts);
    for (QString& pattern : matched)
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
    return ShownFilterText(filter) + " (" + matched.join(' ') + ")";
}

int ChosenFilterIndex(const QFileDialog& dialog, const std::vector<TFileFilter>& filters) {
    // With the patterns hidden, Qt gives either the whole filter or the text shown.
    const QString chosen = dialog.selectedNameFilter();
    for (std::size_t i = 0; i < filters.size(); ++i)
        if (chosen == QtNameFilter(filters[i]) || chosen == ShownFilterText(filters[i]))
            return static_cast<int>(i);
    // When no filter matches, the first is taken.
    return 0;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, TMsgKind kind, const QString& text,
                                            const TMsgButtons& buttons) {
    QString shown = text;
    // Line breaks written as CR, as RunFileDialog's question uses them, or as CR LF become LF for
    // Qt's box.
    shown.replace("\r\n", "\n").replace('\r', '\n');
    auto box = std::make_unique<QMessageBox>(ToIcon(kind), ApplicationTitle(), shown,
                                             QMessageBox::NoButton, parent);
    // The first offered button is the default, and the cancelling one answers Escape.
    const TMsgButton cancelling = CancellingButton(buttons);
    for (TMsgButton b : buttons) {
        QPushButton* added = box->addButton(ToStandard(b));
        if (b == buttons.front())
            box->setDefaultButton(added);
        if (b == cancelling)
            box->setEscapeButton(added);
    }
    return box;
}

// Maps the clicked standard button back to the offered one; a box closed without a match gives the
// cancelling button, as the interface promises.
TMsgButton PressedButton(const QMessageBox& box, const TMsgButtons& buttons) {
    const auto clicked = box.standardButton(box.clickedButton());
    for (TMsgButton b : buttons)
        if (ToStandard(b) == clicked)
            return b;
    return CancellingButton(buttons);
}

// The modal widget comes first, so a new prompt stacks over an open dialog rather than under it.
QWidget* TQtPrompter::PromptParent() const {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return Owner;
}

TMsgButton TQtPrompter::ShowMessage(TMsgKind kind, const QString& text,
                                    const TMsgButtons& buttons) {
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(PromptParent(), kind, text, buttons);
    box->exec();
    return PressedButton(*box, buttons);
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const TFileDialogSettings& settings,
                                            bool save) {
    auto dialog = std::make_unique<QFileDialog>(parent, settings.Title);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // FileMustExist limits the choice to an existing file; otherwise any name may be typed.
    dialog->setFileMode(settings.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const TFileFilter& f : settings.Filters)
        filters << QtNameFilter(f);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilters(filters);
    // An index outside the list leaves Qt's own choice of filter.
    if (settings.FilterIndex >= 0 && settings.FilterIndex < filters.size())
        dialog->selectNameFilter(filters[settings.FilterIndex]);
    dialog->setDefaultSuffix(settings.DefaultExt);
    // An empty InitialDir means the working directory, made absolute.
    dialog->setDirectory(
        QDir(settings.InitialDir.isEmpty() ? QStringLiteral(".") : settings.InitialDir)
            .absolutePath());
    // A name holding '*' is a pattern, not a file to propose.
    if (!settings.FileName.isEmpty() && !settings.FileName.contains('*'))
        dialog->selectFile(settings.FileName);
    if (!settings.OverwritePrompt)
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

std::optional<QString> TQtPrompter::RunFileDialog(TFileDialogSettings& settings, bool save) {
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(PromptParent(), settings, save);
    // The dialog runs again when the user declines to create a missing file. A cancel or an empty
    // selection ends with nothing, and settings change only on acceptance.
    while (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        const QString chosen = dialog->selectedFiles().constFirst();
        if (settings.CreatePrompt && !QFileInfo::exists(chosen) &&
            ShowMessage(TMsgKind::Confirmation,
                        chosen + "\rThis file does not exist.\rDo you want to create it?",
                        {TMsgButton::Yes, TMsgButton::No}) != TMsgButton::Yes)
            continue;
        settings.FileName = chosen;
        // The filter is read back so that the next run with these settings starts with it.
        settings.FilterIndex = ChosenFilterIndex(*dialog, settings.Filters);
        return chosen;
    }
    return std::nullopt;
}

std::optional<QString> TQtPrompter::OpenFile(TFileDialogSettings& settings) {
    return RunFileDialog(settings, false);
}

std::optional<QString> TQtPrompter::SaveFile(TFileDialogSettings& settings) {
    return RunFileDialog(settings, true);
}

int TQtPrompter::RunModal(QDialog& dialog) {
    return dialog.exec();
}

// Every kind gives the same system beep.
void TQtPrompter::Beep(TBeepKind) {
    QApplication::beep();
}

void TQtPrompter::OpenDocument(const QString& path, std::function<void(bool shown)> shown) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Told later, from the opener's events.
    OpenWithDesktopOpener(path, DocumentViewerWait, std::move(shown));
#else
    // Qt's answer is told at once; shown may be empty.
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (shown)
        shown(opened);
#endif
}

namespace {

// The openers started and not yet ended. Deleting a running process would end the viewer that
// runs in its place, so each is kept until it ends, and left running if the editor ends first.
std::set<QProcess*>& RunningOpeners() {
    static auto* const openers = new std::set<QProcess*>; // outlives every opener
    return *openers;
}

void ForgetOpener(QProcess* opener) {
    RunningOpeners().erase(opener);
    // deleteLater, since this runs inside one of the process's own signal handlers.
    opener->deleteLater();
}

} // namespace

void OpenWithDesktopOpener(const QString& path, int wait, std::function<void(bool shown)> shown) {
    // Qt's own opening only tells whether xdg-open started, not whether it found a viewer; its
    // exit code does (0: shown; 3: no program for the type; 4: the program failed).
    auto* opener = new QProcess;
    // The opener's output and errors go to the editor's own channels instead of being buffered.
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    // Told once: by the opener's end, its failure to start, or its running on after `wait`.
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(shown));
    const auto tell = [pending](bool result) {
        // exchange empties the shared function before calling it, so whichever of the three paths
        // comes first tells, and the others find nothing.
        const std::function<void(bool)> once = std::exchange(*pending, nullptr);
        if (once)
            once(result);
    };
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, tell](int code, QProcess::ExitStatus status) {
                         tell(status == QProcess::NormalExit && code == 0);
                         ForgetOpener(opener);
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, tell](QProcess::ProcessError error) {
                         // A failed start emits no finished, so this path tells and forgets the
                         // opener itself.
                         if (error != QProcess::FailedToStart)
                             return; // a crash ends in finished
                         tell(false);
                         ForgetOpener(opener);
                     });
    // Parented to the opener, so the timer is dropped once the opener is deleted; an opener still
    // running after wait counts as shown.
    QTimer::singleShot(wait, opener, [tell] { tell(true); });
    // Recorded before the start, so the set holds the opener whenever a handler erases it.
    RunningOpeners().insert(opener);
    opener->start(QStringLiteral("xdg-open"), {path});
}

int TQtPrompter::ScreenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 0 when there is no primary screen.
    return screen ? screen->geometry().height() : 0;
}

} // namespace pellavo
