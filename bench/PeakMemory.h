#pragma once
// Peak memory of one piece of work, measured in a child process so the peak is its own.

#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harmolade::bench {

// Runs `work` in a child process; returns its peak resident size in MiB (negative when it failed).
inline double peakMiBOf(const std::function<bool()>& work) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace harmolade::bench
