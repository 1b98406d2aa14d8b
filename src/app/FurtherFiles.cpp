#include "app/FurtherFiles.h"

#include <QDir>
#include <QProcess>

#include <algorithm>

namespace pellavo {

void OpenFurtherFiles(TPrompter& prompter, const QStringList& arguments, const QString& program,
                      const TProcessStarter& start) {
    const qsizetype further = std::max<qsizetype>(arguments.size() - 1, 0);
    const qsizetype started = std::min<qsizetype>(further, MaxFurtherFiles);
    QStringList failed;
    for (qsizetype i = 1; i <= started; ++i) {
        // Each further editor opens one step further down the cascade, so that each is seen.
        qputenv(CascadeVariable, QByteArray::number(i));
        if (!start(program, {arguments[i]}))
            failed << QDir::toNativeSeparators(arguments[i]);
    }
    qunsetenv(CascadeVariable);
    if (!failed.isEmpty())
        prompter.Error(QStringLiteral("Could not start another Pellavo for:\r\r") +
                       failed.join(QStringLiteral("\r")));
    if (further > started)
        prompter.ShowMessage(TMsgKind::Warning,
                             QStringLiteral("Only the first %1 files were opened; %2 more were "
                                            "left out.")
                                 .arg(started + 1)
                                 .arg(further - started),
                             {TMsgButton::OK});
}

int TakeCascadeStep() {
    bool ok = false;
    const int step = qEnvironmentVariableIntValue(CascadeVariable, &ok);
    qunsetenv(CascadeVariable);
    return ok && step > 0 ? step : 0;
}

bool StartDetachedProcess(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

} // namespace pellavo
