// Cuts a generated 10000 x 8000 three-band GeoTIFF (the sample map) into a split package and
// prints the seconds taken and the tiles per second. Usage: bench_split [FOLDER] [RUNS]
// (default: a fresh temporary folder, 2 runs; the first also warms the file cache).
// Everything generated is removed afterwards.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchFolder.h"
#include "raster/LargeImage.h"
#include "split/SplitWorker.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    CLargeImage image;  // registers the drivers
    const BenchFolder bench(argc > 1 ? argv[1] : nullptr);
    if (!bench.Ok()) return 1;
    const fs::path& folder = bench.Path();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const std::string source = (folder / "split_source.tif").string();

    double makeSeconds = 0;
    if (!WriteBenchSource(source, 10000, 8000, &makeSeconds)) return 1;
    std::printf("source: 10000 x 8000 x 3 sample map (generated in %.2f s)\n", makeSeconds);

    double best = 0;
    for (int run = 1; run <= runs; ++run) {
        if (!image.Open(source)) return 1;
        const fs::path out = folder / ("package" + std::to_string(run));
        fs::create_directories(out);
        image.outputFolder = out.string();
        image.tileWidth = image.tileHeight = 256;
        image.stopRequested = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const SplitOutcome o = RunSplitJob(image);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (o.end != SplitEnd::Complete) {
            std::fprintf(stderr, "split failed: %s\n", o.reason.c_str());
            return 1;
        }
        std::error_code ec;
        const auto packBytes = fs::file_size(out / "split_source" / "split_source.pack", ec);
        std::printf("run %d: %d tiles in %.3f s, %.1f tiles/s, pack %.1f MB\n", run,
                    image.tileTotal, seconds, image.tileTotal / seconds, packBytes / 1e6);
        if (run == 1 || seconds < best) best = seconds;
        fs::remove_all(out, ec);
    }
    std::printf("best: %.3f s, %.1f tiles/s\n", best, image.tileTotal / best);

    image.Close();
    std::error_code ec;
    fs::remove(source, ec);
    fs::remove(source + ".GCL", ec);
    return 0;
}
