/*
 * Runs another program as a child through posix_spawnp, with its standard input on one socket pair
 * and both its output and error on another. RunProgram opens the channels, spawns the child and
 * closes the child's ends in this process. Exchange then feeds input chunks and keeps the tail of
 * the output until the child closes its output or the caller stops it, after which the child is
 * reaped and its status recorded. FindProgram searches the PATH, and ChildFailure turns a run into
 * one line of text.
 */
#include "media/ChildProgram.h"

#include "core/io/PosixFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace pellavo::media {

namespace {

// Each poll waits at most this long, so keepGoing is asked about ten times a second even while the
// child is silent.
constexpr int PollMilliseconds = 100;

// The child's ends, each a socket so that writing to a child that has gone gives EPIPE without
// a SIGPIPE (MSG_NOSIGNAL).
struct TChannels {
    TFd InputOurs, InputTheirs, OutputOurs, OutputTheirs;
};

// Our ends are made non-blocking so that Exchange never stalls on a read or a send. Close-on-exec
// keeps every end out of the child, which gets its own ends only through the dup2 actions.
std::string OpenChannels(TChannels& channels) {
    int input[2];
    int output[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return std::string("No channel to the child: ") + std::strerror(errno);
    channels.InputOurs.Reset(input[0]);
    channels.InputTheirs.Reset(input[1]);
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output) != 0)
        return std::string("No channel from the child: ") + std::strerror(errno);
    channels.OutputOurs.Reset(output[0]);
    channels.OutputTheirs.Reset(output[1]);
    fcntl(channels.InputOurs.Get(), F_SETFL, O_NONBLOCK);
    fcntl(channels.OutputOurs.Get(), F_SETFL, O_NONBLOCK);
    return {};
}

// Only the last `limit` bytes are kept. With a limit of 16384 and 16000 bytes held, a 4096-byte
// read makes 20096, and the first 3712 are dropped.
void KeepTail(std::string& output, const char* bytes, std::size_t count, std::size_t limit) {
    output.append(bytes, count);
    if (output.size() > limit)
        output.erase(0, output.size() - limit);
}

// Feeds the input and gathers the output until the child closes its output; false when
// `keepGoing` stopped it.
bool Exchange(TChannels& channels, const TInputFunction& input, const TKeepGoing& keepGoing,
              std::size_t limit, std::string& output) {
    std::string pending;
    std::size_t sent = 0;
    // With no input function, our end of the input closes at once, so the child sees end of file.
    bool inputDone = !input;
    if (inputDone)
        channels.InputOurs.Reset();
    for (;;) {
        if (keepGoing && !keepGoing())
            return false;
        // A new chunk is asked for only once the last one is wholly sent. A chunk that returns
        // true with nothing in it is simply asked for again on the next turn.
        if (!inputDone && sent == pending.size()) {
            pending.clear();
            sent = 0;
            if (!input(pending)) {
                inputDone = true;
                channels.InputOurs.Reset(); // the end of its input
            }
        }
        pollfd waits[2] = {{channels.OutputOurs.Get(), POLLIN, 0},
                           {inputDone ? -1 : channels.InputOurs.Get(), POLLOUT, 0}};
        if (poll(waits, 2, PollMilliseconds) < 0 && errno != EINTR)
            return true;
        if (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t count = read(channels.OutputOurs.Get(), buffer, sizeof buffer);
            // End of file and a hard read error both count as the child ending. EAGAIN and EINTR
            // just go round again.
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR))
                return true; // the child closed its output: it is ending
            if (count > 0)
                KeepTail(output, buffer, static_cast<std::size_t>(count), limit);
        }
        if (!inputDone && (waits[1].revents & (POLLOUT | POLLHUP | POLLERR))) {
            const ssize_t count = send(channels.InputOurs.Get(), pending.data() + sent,
                                       pending.size() - sent, MSG_NOSIGNAL);
            if (count > 0)
                sent += static_cast<std::size_t>(count);
            else if (count < 0 && errno != EAGAIN && errno != EINTR) {
                inputDone = true; // it reads no more
                channels.InputOurs.Reset();
            }
        }
    }
}

std::string NotStartedText(const std::string& program, int code) {
    if (code == ENOENT)
        return program + " was not found on the PATH";
    return program + " could not be started: " + std::strerror(code);
}

} // namespace

TChildRun RunProgram(const std::vector<std::string>& arguments, const TInputFunction& input,
                     const TKeepGoing& keepGoing, std::size_t outputLimit) {
    TChildRun run;
    if (arguments.empty()) {
        run.Error = "No program to run";
        return run;
    }
    TChannels channels;
    if (run.Error = OpenChannels(channels); !run.Error.empty())
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channels.InputTheirs.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channels.OutputTheirs.Get(), STDOUT_FILENO);
    // Output and error share one socket, so Output holds them interleaved in the order the child
    // wrote them.
    posix_spawn_file_actions_adddup2(&actions, channels.OutputTheirs.Get(), STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int code =
        posix_spawnp(&child, arguments[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copies of the child's ends close right after the spawn. Otherwise this process would
    // still hold the write end of the output socket, and Exchange would never see end of file.
    channels.InputTheirs.Reset();
    channels.OutputTheirs.Reset();
    if (code != 0) {
        run.Error = NotStartedText(arguments[0], code);
        return run;
    }
    const bool finished = Exchange(channels, input, keepGoing, outputLimit, run.Output);
    if (!finished) {
        kill(child, SIGKILL); // our own child, by its id
        run.Stopped = true;
    }
    channels.InputOurs.Reset();
    channels.OutputOurs.Reset();
    int status = 0;
    // The wait is repeated after EINTR. A killed child is reaped the same way.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A stopped run is not counted as Ran, though its status is still recorded.
    run.Ran = !run.Stopped;
    if (WIFEXITED(status))
        run.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.Signal = WTERMSIG(status);
    return run;
}

bool FindProgram(const std::string& program) {
    // A name with a slash is checked as given, not searched for.
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = folders.find(':', start);
        const std::string folder = folders.substr(start, colon - start);
        // An empty PATH entry stands for the current folder: with PATH "/bin::/usr/bin", the
        // middle entry checks "./program".
        if (access(((folder.empty() ? "." : folder) + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            return false;
        start = colon + 1;
    }
}

std::string LastLineOf(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const std::size_t newline = text.find_last_of('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

std::string ChildFailure(const std::string& program, const TChildRun& run) {
    if (!run.Error.empty())
        return run.Error;
    // A stopped run and a zero exit both count as no failure.
    if (run.Stopped || (run.Ran && run.ExitCode == 0))
        return {};
    const std::string said = LastLineOf(run.Output);
    const std::string how = run.Signal != 0
                                ? "was ended by signal " + std::to_string(run.Signal)
                                : "failed (exit status " + std::to_string(run.ExitCode) + ")";
    // A run with exit code 2 whose output ends "bad size\n\n" gives "prog failed (exit status 2):
    // bad size".
    return program + " " + how + (said.empty() ? "" : ": " + said);
}

} // namespace pellavo::media
