/*
 * Holds the command registry and the output, PNG and Qt set-up helpers that commands call.
 * Registrations append to one list during static initialisation. Commands hands out a sorted copy,
 * while FindCommand searches the list in registration order.
 */
#include "cli/CliCommand.h"

#include "core/io/AtomicFile.h"

#include <QBuffer>
#include <QImage>

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>

namespace pellavo::cli {

namespace {
std::vector<TCliCommand>& Registry() {
    // A function-local static is built on first use, so registrations from other files' static
    // objects find it ready whatever their initialisation order.
    static std::vector<TCliCommand> commands;
    return commands;
}
} // namespace

TCliRegistration::TCliRegistration(const TCliCommand& command) {
    Registry().push_back(command);
}

std::vector<TCliCommand> Commands() {
    std::vector<TCliCommand> sorted = Registry();
    std::sort(sorted.begin(), sorted.end(), [](const TCliCommand& a, const TCliCommand& b) {
        return std::string(a.Name) < b.Name;
    });
    return sorted;
}

const TCliCommand* FindCommand(const std::string& name) {
    for (const TCliCommand& command : Registry())
        if (name == command.Name)
            return &command;
    return nullptr;
}

int UsageError(TCliIo& io, const std::string& command, const std::string& text) {
    io.Err << "pellavo-cli " << command << ": " << text << "\n"
           << "Try 'pellavo-cli " << command << " --help'.\n";
    return ExitUsage;
}

int Failure(TCliIo& io, const std::string& text) {
    io.Err << "pellavo-cli: " << text << "\n";
    return ExitError;
}

std::string WritePngFile(const QImage& image, const std::string& path) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Encoding into memory first means a picture that fails to encode leaves the file untouched.
    if (!image.save(&buffer, "PNG"))
        return "the picture cannot be encoded as PNG";
    const QByteArray& png = buffer.data();
    const TWriteResult written = WriteFileAtomically(
        path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    return written.Ok ? std::string() : written.Error;
}

void EnsureGuiApplication() {
    if (QGuiApplication::instance())
        return;
    // Must be set before the QGuiApplication below is built, as the platform is chosen then.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's own notes (a missing runtime folder, say) are no errors of the command: stderr keeps
    // one line per failure.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    // Static, because QGuiApplication keeps references to argc and argv, which must outlive it;
    // the application itself lives until exit.
    static int argc = 1;
    static char name[] = "pellavo-cli";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> application =
        std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace pellavo::cli
