#pragma once
// A benchmark run in a process of its own, so that its peak memory and CPU time are its own:
// the program started again with the arguments given, what it prints on standard output
// collected.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct ChildRun {
    bool exitedWell = false;  // ended by itself with status 0
    std::string out;          // what it printed on standard output
    double cpuSeconds = 0;    // user and system time
};

inline double CpuSeconds(const struct rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// argv[0] is the program to start (for example "/proc/self/exe").
inline ChildRun RunChildProcess(const std::vector<std::string>& argv) {
    ChildRun r;
    int fds[2];
    if (argv.empty() || pipe(fds) != 0) return r;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.cpuSeconds = CpuSeconds(usage);
    return r;
}
