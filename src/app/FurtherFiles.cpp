/*
 * Starts a separate editor process for each command-line argument after the first, up to
 * MaxFurtherFiles, and tells each one its cascade step through an environment variable set just
 * before that start. The started editor reads and clears that variable with TakeCascadeStep. Files
 * that failed to start are reported in one error, and files beyond the limit in one warning.
 */
#include "app/FurtherFiles.h"

#include "platform/FileNames.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace pellavo {

void OpenFurtherFiles(TPrompter& prompter, const std::vector<std::string>& arguments,
                      const std::string& program, const TProcessStarter& start) {
    // With 20 arguments, further is 19 and started is 15. The warning then says the first 16 were
    // opened, counting this window's own file, and that 4 were left out.
    const qsizetype further = std::max<qsizetype>(static_cast<qsizetype>(arguments.size()) - 1, 0);
    const qsizetype started = std::min<qsizetype>(further, MaxFurtherFiles);
    QStringList failed;
    for (qsizetype i = 1; i <= started; ++i) {
        const std::string& file = arguments[static_cast<std::size_t>(i)];
        // Each further editor opens one step further down the cascade, so that each is seen.
        qputenv(CascadeVariable, QByteArray::number(i));
        if (!start(program, {file}))
            failed << QDir::toNativeSeparators(FileNameText(file));
    }
    // Cleared so that no process this editor starts later inherits the last step.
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
    // A missing, non-numeric, zero or negative value gives 0.
    return ok && step > 0 ? step : 0;
}

} // namespace pellavo
