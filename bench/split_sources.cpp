// What each kind of source costs the split export, beside `vips dzsave` (256-pixel tiles,
// quality 75) on the same file in the same run: a baseline JPEG (quality 85), the same pixels
// as a JPEG-compressed (YCbCr) tiled GeoTIFF, as a 16-bit GeoTIFF, as a plain tiled GeoTIFF
// and as one with internal overviews, and a wide baseline JPEG. For each: the route the job took,
// tiles per second and per CPU second (the ratio to dzsave's), the bytes the job read against the
// file's size (from /proc/self/io of the job's process) and the peak memory.
//
// Usage: bench_split_sources [WIDTH HEIGHT [WIDE_WIDTH WIDE_HEIGHT]] [--folder DIR] [--only TEXT]
//   --only: just the kinds of source whose name holds TEXT (e.g. "JPEG-compressed").
//   default 5000 x 3750 and 16500 x 2000 (the sizes are 20000 x 15000 and
//   33000 x 4000: give them on a quiet machine).
#include <cpl_conv.h>
#include <cpl_string.h>
#include <fcntl.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
#include "bench/ChildRun.h"
#include "bench/TranslateSource.h"
#include "raster/LargeImage.h"
#include "split/SplitWorker.h"

namespace fs = std::filesystem;
namespace {
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

long long IoField(const char* key) {
    std::ifstream io("/proc/self/io");
    std::string k;
    long long v = 0;
    while (io >> k >> v)
        if (k == std::string(key) + ":") return v;
    return -1;
}

// Child: the split of source into out by the default route; prints "<tiles> <seconds> <peak
// KiB> <one pass> <bytes read> <bytes from the disk>".
int SplitChild(const std::string& source, const std::string& out) {
    CLargeImage image;
    if (!image.Open(source)) return 1;
    image.outputFolder = out;
    const long long read0 = IoField("rchar"), disk0 = IoField("read_bytes");
    const auto t0 = Clock::now();
    const SplitOutcome o = RunSplitJob(image);
    const double seconds = SecondsSince(t0);
    if (o.end != SplitEnd::Complete) {
        std::fprintf(stderr, "split failed: %s\n", o.reason.c_str());
        return 1;
    }
    std::printf("%d %.6f %ld %d %lld %lld\n", image.tileTotal, seconds, ProcessStatusKb("VmHWM"),
                o.onePass ? 1 : 0, IoField("rchar") - read0, IoField("read_bytes") - disk0);
    return 0;
}

struct Run {
    bool ok = false;
    int tiles = 0;
    double seconds = 0, cpu = 0;
    long peakKb = 0;
    int onePass = 0;
    long long read = 0, disk = 0;
};

Run RunChild(const std::string& source, const std::string& out) {
    Run r;
    const ChildRun c = RunChildProcess({"/proc/self/exe", "--split-child", source, out});
    r.ok = c.exitedWell && std::sscanf(c.out.c_str(), "%d %lf %ld %d %lld %lld", &r.tiles,
                                       &r.seconds, &r.peakKb, &r.onePass, &r.read, &r.disk) == 6;
    r.cpu = c.cpuSeconds;
    return r;
}

// Two threads, as the split has two cores.
Run RunDzsave(const std::string& source, const fs::path& out) {
    const DzsaveRun d = RunVipsDzsave(source, out, {"VIPS_CONCURRENCY=2"});
    Run r;
    r.ok = d.ok;
    r.tiles = d.tiles;
    r.seconds = d.seconds;
    r.peakKb = d.peakKb;
    r.cpu = d.cpuSeconds;
    return r;
}

void Measure(const char* what, const std::string& source, const fs::path& folder, bool vips) {
    const fs::path out = folder / "out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    sync();
    const long long size = static_cast<long long>(fs::file_size(source, ec));
    const Run s = RunChild(source, out.string());
    fs::remove_all(out, ec);
    if (!s.ok) {
        std::printf("%-28s split failed\n", what);
        return;
    }
    std::printf(
        "%-28s %-9s %5d tiles %7.2f s %6.0f tiles/s %6.0f tiles/CPU s (CPU %.2f s), read %.2f x "
        "file (%.2f from disk), peak %.0f MB\n",
        what, s.onePass ? "one-pass" : "per-tile", s.tiles, s.seconds, s.tiles / s.seconds,
        s.tiles / s.cpu, s.cpu, double(s.read) / size, double(s.disk) / size, s.peakKb / 1024.0);
    if (!vips) return;
    fs::create_directories(out);
    sync();
    const Run d = RunDzsave(source, out);
    fs::remove_all(out, ec);
    if (!d.ok) {
        std::printf("%-28s vips dzsave failed\n", "");
        return;
    }
    std::printf(
        "%-28s dzsave    %5d tiles %7.2f s %6.0f tiles/s %6.0f tiles/CPU s (CPU %.2f s), peak "
        "%.0f MB; split / dzsave: %.2f per s, %.2f per CPU s\n",
        "", d.tiles, d.seconds, d.tiles / d.seconds, d.tiles / d.cpu, d.cpu, d.peakKb / 1024.0,
        (s.tiles / s.seconds) / (d.tiles / d.seconds), (s.tiles / s.cpu) / (d.tiles / d.cpu));
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--split-child") == 0)
        return SplitChild(argv[2], argv[3]);
    const char* given = nullptr;
    const char* only = nullptr;
    std::vector<int> sizes;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--folder") == 0 && k + 1 < argc)
            given = argv[++k];
        else if (std::strcmp(argv[k], "--only") == 0 && k + 1 < argc)
            only = argv[++k];
        else
            sizes.push_back(std::atoi(argv[k]));
    }
    const int w = sizes.size() >= 2 ? sizes[0] : 5000, h = sizes.size() >= 2 ? sizes[1] : 3750;
    const int ww = sizes.size() >= 4 ? sizes[2] : 16500, wh = sizes.size() >= 4 ? sizes[3] : 2000;
    const BenchFolder bench(given);
    if (!bench.Ok()) return 1;
    const fs::path& folder = bench.Path();
    { CLargeImage registerDrivers; }
    const std::string map = (folder / "map.tif").string();
    const std::string wide = (folder / "wide.tif").string();
    double made = 0;
    const bool wideWanted = only == nullptr || std::strstr("wide baseline JPEG, Q85", only);
    if (!WriteBenchSource(map, w, h, &made) || (wideWanted && !WriteBenchSource(wide, ww, wh, &made)))
        return 1;
    struct Source {
        const char* what;
        std::string file, from;
        std::vector<std::string> options;
        bool overviews = false;  // internal overviews of factors 2 to 16 added
    };
    const std::string base = folder.string() + "/";
    const Source sources[] = {
        {"tiled GeoTIFF", base + "tiled.tif", map, {"-co", "TILED=YES"}},
        {"tiled GeoTIFF, overviews", base + "ovr.tif", map, {"-co", "TILED=YES"}, true},
        {"baseline JPEG, Q85", base + "map.jpg", map, {"-of", "JPEG", "-co", "QUALITY=85"}},
        {"JPEG-compressed GeoTIFF",
         base + "jpeg.tif",
         map,
         {"-co", "COMPRESS=JPEG", "-co", "PHOTOMETRIC=YCBCR", "-co", "TILED=YES"}},
        {"16-bit GeoTIFF",
         base + "u16.tif",
         map,
         {"-ot", "UInt16", "-scale", "0", "255", "0", "1020", "-co", "TILED=YES"}},
        {"wide baseline JPEG, Q85", base + "wide.jpg", wide, {"-of", "JPEG", "-co", "QUALITY=85"}},
    };
    const bool vips = std::system("command -v vips >/dev/null 2>&1") == 0;
    std::printf("sources of %d x %d (wide: %d x %d), three bands; vips %s\n", w, h, ww, wh,
                vips ? "with VIPS_CONCURRENCY=2" : "not installed");
    for (const Source& s : sources) {
        if (only != nullptr && std::strstr(s.what, only) == nullptr) continue;
        bool written = TranslateSource(s.from, s.file, s.options);
        if (written && s.overviews) {
            GDALDatasetUniquePtr ds(
                GDALDataset::Open(s.file.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
            int factors[] = {2, 4, 8, 16};
            written = ds && ds->BuildOverviews("AVERAGE", 4, factors, 0, nullptr, nullptr,
                                               nullptr) == CE_None;
        }
        if (!written) {
            std::printf("%-28s could not be written\n", s.what);
            continue;
        }
        Measure(s.what, s.file, folder, vips);
        std::error_code ec;
        fs::remove(s.file, ec);
        fs::remove(s.file + ".GCL", ec);
        fs::remove(s.file + ".aux.xml", ec);
    }
    return 0;
}
