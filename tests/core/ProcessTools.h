#pragma once
// What a test asks of its own process: the libraries mapped into it, and work done in a child
// process, so that work that kills its program fails the test rather than ending it. Linux only.

#include <cstring>
#include <functional>
#include <string>

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellavo::testing {

// The C library's file: a library that is no module of this program's. Found through a function
// no sanitizer runtime intercepts: clang links AddressSanitizer's strlen into the program itself.
inline std::string LibcPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// Whether a library whose file name contains `fragment` is mapped into this process.
inline bool Mapped(const char* fragment) {
    struct TSearch {
        const char* Fragment;
        bool Found;
    } search{fragment, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* search = static_cast<TSearch*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, search->Fragment))
                search->Found = true;
            return 0;
        },
        &search);
    return search.Found;
}

// The text `body` returns in a forked child, or how the child ended when it was killed.
inline std::string AnswerInChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string answer = body();
        const bool written = ::write(pipeFds[1], answer.data(), answer.size()) ==
                             static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return "the child was killed by signal " + std::to_string(WTERMSIG(status));
    return answer;
}

} // namespace pellavo::testing
