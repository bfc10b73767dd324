#pragma once
// Small helpers shared by the fuzz targets.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A folder of this process's own under the temporary directory, made once.
inline std::string FuzzFolder(const char* what) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaril_fuzz_" + what + "_" +
                       std::to_string(getpid()) + "_XXXXXX";
    if (!mkdtemp(base.data())) std::abort();
    static std::string made;
    made = base;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
    return base;
}

inline void WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// The files of one input: its parts between "\n--8<--\n" marks, as many as count (missing
// ones empty, extra ones dropped), so that one input can carry a whole package.
inline std::vector<std::string> SplitInput(const uint8_t* data, size_t size, size_t count) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string mark = "\n--8<--\n";
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t next = text.find(mark, at);
        parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + mark.size();
    }
    parts.resize(count);
    return parts;
}
