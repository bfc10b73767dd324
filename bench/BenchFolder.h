#pragma once
// The folder a benchmark works in: the one named on its command line, or a fresh temporary
// folder that is removed again, with everything in it, when the benchmark ends.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/SampleMap.h"

class BenchFolder {
public:
    explicit BenchFolder(const char* given) {
        if (given != nullptr) {
            path_ = given;
            return;
        }
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "tessaril-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::fprintf(stderr, "cannot make a temporary folder\n");
            return;
        }
        path_ = tmpl;
        own_ = true;
    }
    ~BenchFolder() {
        std::error_code ec;
        if (own_) std::filesystem::remove_all(path_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    bool own_ = false;
};

// Writes the sample map of width x height pixels that the benchmarks work on; says why on
// standard error when it cannot. *seconds: how long the writing took.
inline bool WriteBenchSource(const std::string& path, int width, int height, double* seconds) {
    SampleMapLayout layout;
    layout.width = width;
    layout.height = height;
    const auto t0 = std::chrono::steady_clock::now();
    if (!WriteSampleMap(path, layout)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return true;
}
