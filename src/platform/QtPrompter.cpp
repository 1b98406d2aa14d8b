#include "platform/QtPrompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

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

// The modal parent of a prompt: the active window, so the box sits over it.
QWidget* PromptParent() {
    return QApplication::activeWindow();
}

// "label (*.a *.b)", the form Qt's file dialog reads patterns from.
QString QtFilter(const TFileFilter& filter) {
    QString patterns = filter.Pattern;
    patterns.replace(';', ' ');
    // A label that already shows its patterns, "XviD custom matrix (*.xcm)", stays as it is.
    if (filter.Label.endsWith("(" + filter.Pattern + ")") ||
        filter.Label.endsWith("(" + patterns + ")"))
        return filter.Label;
    return filter.Label + " (" + patterns + ")";
}
} // namespace

TMsgButton TQtPrompter::ShowMessage(TMsgKind kind, const QString& text,
                                    const TMsgButtons& buttons) {
    QString shown = text;
    shown.replace("\r\n", "\n").replace('\r', '\n');
    QMessageBox box(ToIcon(kind), ApplicationTitle(), shown, QMessageBox::NoButton, PromptParent());
    QAbstractButton* escape = nullptr;
    for (TMsgButton b : buttons) {
        QAbstractButton* added = box.addButton(ToStandard(b));
        if (b == TMsgButton::Cancel || b == TMsgButton::No || b == TMsgButton::Abort ||
            buttons.size() == 1)
            escape = escape ? escape : added;
    }
    if (escape)
        box.setEscapeButton(escape);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (TMsgButton b : buttons)
        if (ToStandard(b) == clicked)
            return b;
    return buttons.empty() ? TMsgButton::OK : buttons.back();
}

std::optional<QString> TQtPrompter::RunFileDialog(TFileDialogSettings& settings, bool save) {
    QFileDialog dialog(PromptParent(), settings.Title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(settings.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const TFileFilter& f : settings.Filters)
        filters << QtFilter(f);
    dialog.setNameFilters(filters);
    if (settings.FilterIndex >= 0 && settings.FilterIndex < filters.size())
        dialog.selectNameFilter(filters[settings.FilterIndex]);
    dialog.setDefaultSuffix(settings.DefaultExt);
    dialog.setDirectory(
        QDir(settings.InitialDir.isEmpty() ? QStringLiteral(".") : settings.InitialDir)
            .absolutePath());
    if (!settings.FileName.isEmpty() && !settings.FileName.contains('*'))
        dialog.selectFile(settings.FileName);
    if (!settings.OverwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString chosen = dialog.selectedFiles().constFirst();
        if (settings.CreatePrompt && !QFileInfo::exists(chosen) &&
            ShowMessage(TMsgKind::Confirmation,
                        chosen + "\rThis file does not exist.\rDo you want to create it?",
                        {TMsgButton::Yes, TMsgButton::No}) != TMsgButton::Yes)
            continue;
        settings.FileName = chosen;
        settings.FilterIndex =
            static_cast<int>(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())));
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

void TQtPrompter::Beep(TBeepKind) {
    QApplication::beep();
}

bool TQtPrompter::OpenDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

int TQtPrompter::ScreenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

} // namespace pellavo
