#pragma once
// Runs a piece of a test in a forked child whose address space is limited to what it uses
// now plus a margin, so that allocations beyond the margin fail there and not in the test.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>

namespace pellavo::testing {

// The exit status of a child whose body threw.
constexpr int ThrewStatus = 121;

// The child's wait status: exited with body's result (ThrewStatus when it threw), or killed by
// a signal (an abort).
inline int RunWithAddressLimit(std::uint64_t marginBytes, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlimit limit{pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + marginBytes,
                           RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(120);
        try {
            _exit(body());
        } catch (...) {
            _exit(ThrewStatus); // never back into the test's own process
        }
    }
    int status = -1;
    if (child > 0)
        waitpid(child, &status, 0);
    return status;
}

} // namespace pellavo::testing
