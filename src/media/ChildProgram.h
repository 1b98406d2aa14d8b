#pragma once
// Another program run as a child process: found on the PATH, given its arguments as a vector
// (no shell), fed on its standard input, its output kept within a bound.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pellavo::media {

// The next bytes for the child's standard input; false when there are no more.
using TInputFunction = std::function<bool(std::string& chunk)>;
// Called while the child runs; false stops it.
using TKeepGoing = std::function<bool()>;

struct TChildRun {
    bool Ran = false;     // the program started and ended by itself
    bool Stopped = false; // ended by the caller's TKeepGoing
    int ExitCode = -1;    // when it exited
    int Signal = 0;       // the signal that ended it
    std::string Output;   // its standard output and error, the last OutputLimit bytes
    std::string Error;    // why it could not run: "mpeg2enc was not found on the PATH"
};

constexpr std::size_t ChildOutputLimit = 16 * 1024;

// Runs `arguments[0]` with the rest of `arguments`; waits for its end. A program that reads
// less than it is given may end early: its unread input is dropped.
[[nodiscard]] TChildRun RunProgram(const std::vector<std::string>& arguments,
                                   const TInputFunction& input, const TKeepGoing& keepGoing = {},
                                   std::size_t outputLimit = ChildOutputLimit);

// Whether `program` is an executable file in a folder of the PATH.
[[nodiscard]] bool FindProgram(const std::string& program);

// The last line a program said, without the line ends and blanks after it.
[[nodiscard]] std::string LastLineOf(std::string text);

// The run's failure in words, with the last line the program said; empty for a clean exit.
[[nodiscard]] std::string ChildFailure(const std::string& program, const TChildRun& run);

} // namespace pellavo::media
