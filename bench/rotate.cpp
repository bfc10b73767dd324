// Turns a generated 10000 x 8000 three-band GeoTIFF by 30 degrees and prints the time taken
// and the throughput. Usage: bench_rotate [FOLDER] [ANGLE] (default: a fresh temporary folder,
// 30 degrees). The generated files are removed afterwards.
#include <gdal_priv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
#include "raster/LargeImage.h"

namespace {
// The source size is fixed. Throughput is computed from image.width and image.height after
// turning, not from these values.
constexpr int kWidth = 10000;
constexpr int kHeight = 8000;
constexpr int kBands = 3;

// Fills the image in strips of 256 rows, so the buffer holds 10000 * 256 * 3 = 7,680,000 bytes.
// The last strip starts at row 7936 and has 8000 - 7936 = 64 rows.
bool WriteSource(const std::string& path) {
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (gtiff == nullptr) return false;
    GDALDatasetUniquePtr ds(
        gtiff->Create(path.c_str(), kWidth, kHeight, kBands, GDT_Byte, nullptr));
    if (!ds) return false;
    const int rows = 256;
    std::vector<uint8_t> buffer(static_cast<size_t>(kWidth) * rows * kBands);
    for (int y0 = 0; y0 < kHeight; y0 += rows) {
        const int n = std::min(rows, kHeight - y0);
        // The value of each sample is (x + 2y + 85b) & 0xFF, so the bands are offset by 85. For
        // example, x = 10, y = 3, band 2 gives 10 + 6 + 170 = 186.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int b = 0; b < kBands; ++b)
                    buffer[(static_cast<size_t>(y) * kWidth + x) * kBands + b] =
                        static_cast<uint8_t>((x + 2 * (y0 + y) + 85 * b) & 0xFF);
        // The buffer is pixel-interleaved: pixel spacing kBands, line spacing kWidth * kBands,
        // band spacing 1. A null band map means bands 1 to kBands in order. Any failed strip stops
        // the write.
        if (ds->RasterIO(GF_Write, 0, y0, kWidth, n, buffer.data(), kWidth, n, GDT_Byte, kBands,
                         nullptr, kBands, static_cast<GSpacing>(kWidth) * kBands, 1,
                         nullptr) != CE_None)
            return false;
    }
    return true;
}
// A cheap fingerprint of a file's bytes (FNV-1a over the whole file); empty when unreadable.
std::string FileDigest(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return {};
    // These are the 64-bit FNV-1a offset basis and prime. The result is the decimal text of the
    // hash, so it is empty only when the file cannot be opened.
    uint64_t h = 1469598103934665603ULL;
    std::vector<unsigned char> buf(1 << 20);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        for (size_t k = 0; k < n; ++k) h = (h ^ buf[k]) * 1099511628211ULL;
    std::fclose(f);
    return std::to_string(h);
}
}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // It must be constructed before WriteSource, which looks up the GTiff driver.
    CLargeImage image;  // registers the drivers
    const BenchFolder bench(argc > 1 ? argv[1] : nullptr);
    if (!bench.Ok()) return 1;
    const fs::path& folder = bench.Path();
    // atof gives 0 for text it cannot parse.
    const double angle = argc > 2 ? std::atof(argv[2]) : 30.0;
    const std::string source = (folder / "bench_source.tif").string();

    auto t0 = std::chrono::steady_clock::now();
    if (!WriteSource(source)) {
        std::fprintf(stderr, "cannot write %s\n", source.c_str());
        return 1;
    }
    const double makeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Each route three times, the parallel one first: its first run also warms the system's
    // file cache with the source. The outputs of the two routes are compared byte for byte.
    constexpr int kRuns = 3;
    // Both digests read this fixed name. If it is missing, both digests are empty and the outputs
    // are reported as differing.
    const fs::path output = folder / "Rotate_bench_source.tif";
    std::string outputs[2];
    double best[2] = {0, 0};
    for (int route = 0; route < 2; ++route) {
        // Route 0 is parallel and route 1 is single-threaded, so best[0] holds the parallel time.
        const bool serial = route == 1;
        for (int run = 0; run < kRuns; ++run) {
            // The source is reopened before each run, and the route flag is set after the open.
            if (!image.Open(source)) return 1;
            image.rotateSingleThreaded = serial;
            t0 = std::chrono::steady_clock::now();
            const int32_t ok = image.WriteRotatedImage(folder.string(), angle);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (ok != 1) {
                std::fprintf(stderr, "turning failed: %s\n", image.rotateError.c_str());
                return 1;
            }
            if (route == 0 && run == 0) {
                std::printf("source: %d x %d x %d (generated in %.2f s)\n", kWidth, kHeight, kBands,
                            makeSeconds);
                std::printf("turned by %.1f degrees: %d x %d -> %s\n", angle, image.width,
                            image.height, image.rotatedOutputPath.c_str());
            }
            const double outputMp = static_cast<double>(image.width) * image.height / 1e6;
            std::printf("%s route, run %d: %.3f s, %.1f output megapixels/s\n",
                        serial ? "single-threaded" : "parallel", run + 1, seconds,
                        outputMp / seconds);
            // Run 0 seeds the best time, and later runs keep the minimum.
            if (run == 0 || seconds < best[route]) best[route] = seconds;
        }
        // The digest is taken after each route's last run; the next route overwrites the same
        // file.
        outputs[route] = FileDigest(output.string());
    }
    // The ratio is single-threaded over parallel, so for example 6.0 s / 1.5 s prints 4.00; above
    // 1 means the parallel route was faster.
    std::printf("best: parallel %.3f s, single-threaded %.3f s, ratio %.2f\n", best[0], best[1],
                best[1] / best[0]);
    // The empty check keeps two unreadable files from counting as identical.
    std::printf("outputs %s\n",
                outputs[0] == outputs[1] && !outputs[0].empty() ? "byte-identical" : "DIFFER");

    // The image is closed before its source file is removed.
    image.Close();
    std::error_code ec;
    fs::remove(source, ec);
    fs::remove(folder / "Rotate_bench_source.tif", ec);
    return 0;
}
