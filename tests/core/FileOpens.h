#pragma once
// How often a file is opened while some work runs, as the kernel counts it (inotify): a test sees
// work done once without a hook in the code under test.

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace pellavo::testing {

// The opens of the file at `path` while `work` runs; -1 where the system cannot watch it.
template <typename TWork> int OpensDuring(const std::string& path, TWork&& work) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        return -1;
    // Closes are watched too: the kernel merges an event into the same one just before it, so
    // opens follow one another in the queue only with a close between them.
    if (inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        close(watch);
        return -1;
    }
    work();
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = read(watch, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            opens += (event.mask & IN_OPEN) != 0;
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    close(watch);
    return opens;
}

} // namespace pellavo::testing
