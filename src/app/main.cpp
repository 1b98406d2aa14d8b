// Pellavo: an editor for the intra and inter quantization matrices of MPEG video encoders.
#include "app/FurtherFiles.h"
#include "app/PellavoUnit.h"
#include "platform/Appearance.h"
#include "platform/FirstPaintQuit.h"
#include "platform/QtPrompter.h"

#include <QApplication>
#include <QIcon>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(pellavo::ApplicationTitle());
    pellavo::ApplyApplicationFont();
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/pellavo-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    pellavo::TQtPrompter prompter;
    // Before the main window reads the files named here, so that a file put back as it was
    // before a save that was killed is told of as when it is opened later.
    pellavo::ShowFileNoticesThrough(prompter, app);
    const QStringList arguments = QApplication::arguments().mid(1);
    // QApplication took its own options out of argv: what is left are the files, as bytes.
    const std::vector<std::string> argumentPaths(argv + 1, argv + argc);
    pellavo::TMainForm mainForm(prompter, arguments, argumentPaths);
    prompter.SetOwner(&mainForm);
    mainForm.Cascade(pellavo::TakeCascadeStep());
    if (!pellavo::ScreenCheck(prompter, mainForm))
        return 0;
    pellavo::QuitAfterFirstPaintIfAsked(mainForm);
    mainForm.show();
    pellavo::OpenFurtherFiles(prompter, argumentPaths, pellavo::OwnProgramPath(),
                              pellavo::StartDetachedProcess);
    return QApplication::exec();
}
