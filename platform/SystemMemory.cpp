/*
 * Estimates how many bytes one more allocation can take. It reads MemAvailable from /proc/meminfo,
 * or else free physical pages times the page size, then caps the result by the soft RLIMIT_AS and
 * RLIMIT_DATA limits.
 */
#include "platform/SystemMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// "MemAvailable" of /proc/meminfo counts reclaimable caches, unlike the free page count.
uint64_t MemAvailableFromProc() {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    uint64_t kib = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long v = 0;
        // Only the MemAvailable line matches; its kB value is multiplied by 1024 on return.
        if (std::sscanf(line, "MemAvailable: %llu kB", &v) == 1) {
            kib = v;
            break;
        }
    }
    std::fclose(f);
    return kib * 1024;
}

uint64_t Limit(int resource) {
    struct rlimit rl;
    // A failed query or an unlimited limit gives UINT64_MAX, which drops out of the min.
    if (getrlimit(resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return static_cast<uint64_t>(rl.rlim_cur);
}
}  // namespace

uint64_t AvailableMemoryBytes() {
    uint64_t avail = MemAvailableFromProc();
    if (avail == 0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            avail = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    }
    // When nothing is known, 0 is returned without consulting the limits.
    if (avail == 0) return 0;
    return std::min({avail, Limit(RLIMIT_AS), Limit(RLIMIT_DATA)});
}
