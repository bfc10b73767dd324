#pragma once
// A benchmark run in a process of its own, so that its peak memory and CPU time are its own:
// the program started again with the arguments given, what it prints on standard output
// collected.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

struct ChildRun {
    bool exitedWell = false;  // ended by itself with status 0
    std::string out;          // what it printed on standard output
    double cpuSeconds = 0;    // user and system time
};

inline double CpuSeconds(const struct rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// A field of /proc/self/status in KiB, for example "VmHWM" (the peak resident memory), 0 when
// it is missing.
inline long ProcessStatusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.compare(0, k.size(), k) == 0) return std::atol(line.c_str() + k.size());
    return 0;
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

// vips dzsave with the package's tiles (256 pixels, no overlap, JPEG quality 75) into
// FOLDER/dz_files, with the environment extended by extraEnv (for example
// "VIPS_CONCURRENCY=2"). Started without copying this process, so the peak is vips's own;
// vips warns about every GeoTIFF tag it does not know, so its standard error is dropped.
struct DzsaveRun {
    bool ok = false;
    int tiles = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKb = 0;
};

inline DzsaveRun RunVipsDzsave(const std::string& source, const std::filesystem::path& folder,
                               const std::vector<std::string>& extraEnv = {}) {
    DzsaveRun r;
    const std::string base = (folder / "dz").string();
    std::vector<std::string> args = {"vips", "dzsave",    source, base,       "--tile-size",
                                     "256",  "--overlap", "0",    "--suffix", ".jpg[Q=75]"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "vips", &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return r;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakKb = usage.ru_maxrss;
    r.cpuSeconds = CpuSeconds(usage);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(base + "_files", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) ++r.tiles;
    return r;
}
