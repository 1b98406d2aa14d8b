// The main window's File > Recent files: the files last opened or saved, newest first.
#include "app/PellavoUnit.h"
#include "platform/FileNames.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <filesystem>
#include <system_error>

namespace pellavo {

void TMainForm::BuildRecentFilesMenu() {
    RecentFilesMenu = FileMenu->addMenu(QStringLiteral("Recen&t files"));
    RecentFilesMenu->setObjectName(QStringLiteral("RecentFilesMenu"));
    RecentFilesMenu->setToolTipsVisible(true);
    // Another editor may have changed the list since.
    connect(RecentFilesMenu, &QMenu::aboutToShow, this, &TMainForm::FillRecentFilesMenu);
    // Filled now as well, so the menu and RecentClearMItem exist before the menu is first opened.
    FillRecentFilesMenu();
}

void TMainForm::FillRecentFilesMenu() {
    // Later, not now: the item that was chosen may be running this.
    for (QAction* old : RecentFilesMenu->actions()) {
        RecentFilesMenu->removeAction(old);
        old->deleteLater();
    }
    const std::vector<std::string> paths = RecentFiles.Paths();
    int number = 0;
    for (const std::string& path : paths) {
        const QString shown = FileNameText(path);
        const QFileInfo info(shown);
        QString name = info.fileName();
        // A lone '&' would mark a keyboard shortcut; doubled, "R&D.xcm" shows as written.
        name.replace('&', QStringLiteral("&&"));
        QAction* item =
            RecentFilesMenu->addAction(QStringLiteral("&%1 %2").arg(++number).arg(name));
        item->setToolTip(info.fileName() + QStringLiteral(" in ") +
                         QDir::toNativeSeparators(info.path()));
        // The lambda holds its own copy of the stored bytes, so it opens that exact file even
        // after the menu is rebuilt.
        connect(item, &QAction::triggered, this, [this, path] { OpenRecentFile(path); });
    }
    RecentFilesMenu->addSeparator();
    RecentClearMItem = RecentFilesMenu->addAction(QStringLiteral("&Clear list"));
    RecentClearMItem->setObjectName(QStringLiteral("RecentClearMItem"));
    RecentClearMItem->setEnabled(!paths.empty());
    connect(RecentClearMItem, &QAction::triggered, this, [this] {
        // Clears the stored list, then rebuilds, so the menu shows only the disabled Clear item.
        RecentFiles.Clear();
        FillRecentFilesMenu();
    });
}

void TMainForm::RememberFile(const std::string& path) {
    RecentFiles.Add(path);
    FillRecentFilesMenu();
}

void TMainForm::OpenRecentFile(const std::string& path) {
    std::error_code error;
    // exists gives false on an error too, so a path that cannot be checked is treated as gone and
    // taken off the list.
    if (!std::filesystem::exists(path, error)) {
        Prompter.Error(QStringLiteral("\"%1\" is no longer there; it was taken off the list of "
                                      "recent files.")
                           .arg(QDir::toNativeSeparators(FileNameText(path))));
        RecentFiles.Remove(path);
        FillRecentFilesMenu();
        return;
    }
    // As File > Open, with the file already chosen.
    if (!Modified() || ConfirmReject())
        OpenDocumentPath(path);
    // Runs whether or not the file was opened, after a refusal too.
    RefreshAll();
}

} // namespace pellavo
