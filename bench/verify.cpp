// Checks a split package of a generated 6000 x 4000 three-band GeoTIFF (the sample map) the
// way tessaril-cli verify does, and writes its level 2 as a mosaic; prints seconds and tiles
// per second. Usage: bench_verify [FOLDER] [RUNS] (default: a fresh temporary folder, 2 runs).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchFolder.h"
#include "raster/LargeImage.h"
#include "split/package/PackageCheck.h"
#include "split/SplitWorker.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    CLargeImage image;  // registers the drivers
    const BenchFolder bench(argc > 1 ? argv[1] : nullptr);
    if (!bench.Ok()) return 1;
    const fs::path& folder = bench.Path();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const std::string source = (folder / "verify_source.tif").string();
    double makeSeconds = 0;
    if (!WriteBenchSource(source, 6000, 4000, &makeSeconds) || !image.Open(source)) return 1;
    image.outputFolder = folder.string();
    if (RunSplitJob(image).end != SplitEnd::Complete) return 1;
    const std::string dir = (folder / "verify_source").string();
    std::printf("package: 6000 x 4000 x 3 sample map, %d tiles\n", image.tileTotal);

    const auto seconds = [](auto t0) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (int run = 1; run <= runs; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        const PackageReport r = VerifyPackage(dir);
        const double verify = seconds(t0);
        t0 = std::chrono::steady_clock::now();
        std::string error;
        const bool mosaic =
            WriteLevelMosaic(LoadPackage(dir), 2, (folder / "level2.tif").string(), &error);
        const double write = seconds(t0);
        std::printf(
            "run %d: verify %lld tiles (%zu faults) in %.3f s, %.0f tiles/s; level 2 "
            "mosaic %s in %.3f s\n",
            run, static_cast<long long>(r.tiles), r.faults.size(), verify, r.tiles / verify,
            mosaic ? "written" : error.c_str(), write);
    }
    return 0;
}
