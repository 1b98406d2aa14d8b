#include "platform/DetachedProcess.h"

#include "platform/FileNames.h"

#include <QCoreApplication>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <QProcess>
#include <QStringList>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pellavo {

#ifdef _WIN32

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments)
        list << FileNameText(argument);
    return QProcess::startDetached(FileNameText(program), list);
}

#else

namespace {
// Runs in the forked child, where only calls safe after a fork are made: starts the program in
// a grandchild that the system adopts, and reports a failure to start through `report`.
[[noreturn]] void StartGrandchild(const char* program, char* const* argv, int report) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild > 0)
        ::_exit(0);
    if (grandchild == 0)
        ::execv(program, argv);
    // Only reached when the fork or the exec failed.
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}
} // namespace

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
    // Everything the child needs is made before the fork: it may not allocate.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The write end closes when the program starts (close on exec); a failure writes errno.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0)
        StartGrandchild(program.c_str(), argv.data(), report[1]);
    ::close(report[1]);
    bool started = false;
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
        }
        int error = 0;
        ssize_t got = 0;
        while ((got = ::read(report[0], &error, sizeof error)) == -1 && errno == EINTR) {
        }
        started = got == 0;
    }
    ::close(report[0]);
    return started;
}

#endif

std::string ProgramPathOfLink(const std::string& link, const std::string& fallback) {
    if (link.empty() || link.front() != '/')
        return fallback;
    const std::string deleted = " (deleted)";
    if (link.size() > deleted.size() &&
        link.compare(link.size() - deleted.size(), deleted.size(), deleted) == 0)
        return link.substr(0, link.size() - deleted.size());
    return link;
}

std::string OwnProgramPath() {
    const std::string qtPath = FileNameBytes(QCoreApplication::applicationFilePath());
#ifdef __linux__
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink("/proc/self/exe", error);
    return ProgramPathOfLink(error ? std::string() : link.string(), qtPath);
#else
    return qtPath;
#endif
}

} // namespace pellavo
