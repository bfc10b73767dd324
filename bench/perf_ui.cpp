// The performance figures of the heavy work, in one run, on a generated 10000 x 8000
// three-band GeoTIFF (the sample map):
//   - the split export with the single-threaded route, the per-tile parallel route and the
//     one-pass route, and `vips dzsave` with the same tiles when it is installed: seconds,
//     tiles per second, their ratios and the peak memory of each (each run in a process of
//     its own), and whether the three packages are the same byte for byte; with --huge also
//     the one-pass route's memory on a sparse 100000 x 100000 GeoTIFF;
//   - the turned image at 30 degrees with both routes: output megapixels per second;
//   - the first full-extent render in an 800 x 600 view against one decimated GDAL read.
//
// Usage: bench_perf_ui [--huge] [FOLDER] [RUNS]   (default: a fresh temporary folder, 2 runs
// each)
// Before each timed run the files written so far are flushed to the disk (sync), so that
// their writing does not slow the run down.
#include <cpl_string.h>
#include <fcntl.h>
#include <gdal_priv.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFrame.h"
#include "app/Tessaril3View.h"
#include "bench/BenchFolder.h"
#include "bench/ChildRun.h"
#include "raster/LargeImage.h"
#include "split/SplitWorker.h"

namespace fs = std::filesystem;
namespace {
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 10000;
constexpr int kHeight = 8000;

double SecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string FileBytes(const fs::path& path) {
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// --- split, in a child process -------------------------------------------------------------

// Peak resident memory of this process since it started, in KiB (VmHWM; unlike the rusage of
// a forked child it does not count the memory of the process it was forked from).
long PeakResidentKb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

// The split routes, in the order the figures show them.
enum SplitRoute { kSingleThreaded = 0, kPerTile = 1, kOnePass = 2 };
const char* const kRouteNames[3] = {"single-threaded", "per-tile (old)", "one-pass (new)"};

// Child: cuts source into out with one route and prints "<tiles> <seconds> <peak KiB> <one
// pass>".
int SplitChild(int route, const std::string& source, const std::string& out) {
    CLargeImage image;
    if (!image.Open(source)) return 1;
    image.outputFolder = out;
    image.tileWidth = image.tileHeight = 256;
    image.splitSingleThreaded = route == kSingleThreaded;
    image.splitPerTileOnly = route == kPerTile;
    const auto t0 = Clock::now();
    const SplitOutcome o = RunSplitJob(image);
    const double seconds = SecondsSince(t0);
    if (o.end != SplitEnd::Complete) {
        std::fprintf(stderr, "split failed: %s\n", o.reason.c_str());
        return 1;
    }
    std::printf("%d %.6f %ld %d\n", image.tileTotal, seconds, PeakResidentKb(), o.onePass ? 1 : 0);
    return 0;
}

struct SplitRun {
    bool ok = false;
    int tiles = 0;
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the whole process
    long peakKb = 0;
    int onePass = 0;
};

SplitRun RunSplitChild(const char* self, int route, const std::string& source,
                       const std::string& out) {
    SplitRun r;
    const ChildRun c =
        RunChildProcess({self, "--split-child", std::to_string(route), source, out});
    r.ok = c.exitedWell && std::sscanf(c.out.c_str(), "%d %lf %ld %d", &r.tiles, &r.seconds,
                                       &r.peakKb, &r.onePass) == 4;
    r.cpuSeconds = c.cpuSeconds;
    return r;
}

SplitRun RunDzsave(const std::string& source, const fs::path& out) {
    const DzsaveRun d = RunVipsDzsave(source, out);
    SplitRun r;
    r.ok = d.ok;
    r.tiles = d.tiles;
    r.seconds = d.seconds;
    r.peakKb = d.peakKb;
    r.cpuSeconds = d.cpuSeconds;
    return r;
}

bool VipsInstalled() { return std::system("command -v vips >/dev/null 2>&1") == 0; }

void PrintRun(const char* name, int run, const SplitRun& r) {
    std::printf("split, %-16s run %d: %d tiles in %.3f s, %.0f tiles/s, peak %.1f MB, CPU %.2f s\n",
                name, run + 1, r.tiles, r.seconds, r.tiles / r.seconds, r.peakKb / 1024.0,
                r.cpuSeconds);
}

bool SplitFigures(const char* self, const fs::path& folder, const std::string& source, int runs) {
    SplitRun best[3];
    long peak[3] = {0, 0, 0};
    const bool vips = VipsInstalled();
    SplitRun bestDz;
    long peakDz = 0;
    for (int run = 0; run < runs; ++run) {
        for (int route = 0; route < 3; ++route) {
            const fs::path out = folder / ("split_" + std::to_string(route));
            std::error_code ec;
            fs::remove_all(out, ec);
            fs::create_directories(out);
            sync();  // the disk's writing of earlier files does not count
            const SplitRun r = RunSplitChild(self, route, source, out.string());
            if (!r.ok) {
                std::fprintf(stderr, "the %s split failed\n", kRouteNames[route]);
                return false;
            }
            PrintRun(kRouteNames[route], run, r);
            if (route == kOnePass && !r.onePass)
                std::printf("  (the one-pass route was not taken: see the note above)\n");
            if (best[route].seconds == 0 || r.seconds < best[route].seconds) best[route] = r;
            peak[route] = std::max(peak[route], r.peakKb);
        }
        if (vips) {
            const fs::path out = folder / "dzsave";
            std::error_code ec;
            fs::remove_all(out, ec);
            fs::create_directories(out);
            sync();
            const SplitRun r = RunDzsave(source, out);
            if (!r.ok) {
                std::fprintf(stderr, "vips dzsave failed\n");
            } else {
                PrintRun("vips dzsave", run, r);
                if (bestDz.seconds == 0 || r.seconds < bestDz.seconds) bestDz = r;
                peakDz = std::max(peakDz, r.peakKb);
            }
            fs::remove_all(out, ec);
        }
    }
    // The packages, file by file (the configuration file holds the time it was written).
    bool same = true;
    for (const char* ext : {".data", ".sko", ".pack", ".GCP"}) {
        const std::string name = std::string("split_source/split_source") + ext;
        const std::string a = FileBytes(folder / "split_0" / name);
        for (int route = 1; route < 3; ++route)
            if (a.empty() || a != FileBytes(folder / ("split_" + std::to_string(route)) / name)) {
                same = false;
                std::printf("  %s of the %s route differs\n", ext, kRouteNames[route]);
            }
    }
    auto rate = [](const SplitRun& r) { return r.seconds > 0 ? r.tiles / r.seconds : 0.0; };
    std::printf("split (best of %d):", runs);
    for (int route = 0; route < 3; ++route)
        std::printf(" %s %.3f s (%.0f tiles/s, peak %.1f MB);", kRouteNames[route],
                    best[route].seconds, rate(best[route]), peak[route] / 1024.0);
    std::printf(" packages %s\n", same ? "byte-identical" : "DIFFER");
    std::printf("split: one-pass / per-tile %.2f, one-pass / single-threaded %.2f",
                rate(best[kOnePass]) / rate(best[kPerTile]),
                rate(best[kOnePass]) / rate(best[kSingleThreaded]));
    if (vips && bestDz.seconds > 0)
        std::printf(
            "; vips dzsave %.3f s (%.0f tiles/s, peak %.1f MB), one-pass / dzsave %.2f, "
            "per-tile / dzsave %.2f\n",
            bestDz.seconds, rate(bestDz), peakDz / 1024.0, rate(best[kOnePass]) / rate(bestDz),
            rate(best[kPerTile]) / rate(bestDz));
    else
        std::printf("; vips dzsave not measured (install libvips-tools for it)\n");
    // CPU time per tile changes less with the machine's load than the seconds do.
    auto perCpu = [](const SplitRun& r) { return r.cpuSeconds > 0 ? r.tiles / r.cpuSeconds : 0.0; };
    std::printf("split, tiles per CPU second (of the fastest runs): per-tile %.0f, one-pass %.0f",
                perCpu(best[kPerTile]), perCpu(best[kOnePass]));
    if (vips && bestDz.seconds > 0)
        std::printf(", vips dzsave %.0f; one-pass / dzsave %.2f", perCpu(bestDz),
                    perCpu(best[kOnePass]) / perCpu(bestDz));
    std::printf("\n");
    for (int route = 0; route < 3; ++route) {
        std::error_code ec;
        fs::remove_all(folder / ("split_" + std::to_string(route)), ec);
    }
    return same;
}

// Memory of the one-pass route on a 100000 x 100000 three-band image: a sparse tiled
// GeoTIFF (no block written, so it reads as black and takes no disk space).
bool HugeSplitFigures(const char* self, const fs::path& folder) {
    const std::string source = (folder / "huge_source.tif").string();
    {
        GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
        CPLStringList options;
        options.SetNameValue("TILED", "YES");
        options.SetNameValue("SPARSE_OK", "TRUE");
        options.SetNameValue("BIGTIFF", "YES");
        GDALDatasetUniquePtr ds(
            gtiff ? gtiff->Create(source.c_str(), 100000, 100000, 3, GDT_Byte, options.List())
                  : nullptr);
        if (!ds) {
            std::fprintf(stderr, "cannot write %s\n", source.c_str());
            return false;
        }
    }
    const fs::path out = folder / "split_huge";
    fs::create_directories(out);
    sync();
    const SplitRun r = RunSplitChild(self, kOnePass, source, out.string());
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::remove(source, ec);
    fs::remove(source + ".GCL", ec);
    if (!r.ok) {
        std::fprintf(stderr, "the split of the 100000 x 100000 image failed\n");
        return false;
    }
    std::printf(
        "split, 100000 x 100000 x 3 sparse GeoTIFF, %s: %d tiles in %.1f s (%.0f tiles/s), "
        "peak %.1f MB, CPU %.1f s%s\n",
        kRouteNames[kOnePass], r.tiles, r.seconds, r.tiles / r.seconds, r.peakKb / 1024.0,
        r.cpuSeconds, r.onePass ? "" : " (the one-pass route was not taken)");
    return true;
}

// --- turned image ----------------------------------------------------------------------------

bool RotateFigures(const fs::path& folder, const std::string& source, int runs) {
    const char* names[2] = {"single-threaded", "parallel"};
    double best[2] = {0, 0};
    std::string bytes[2];
    double megapixels = 0;
    for (int route = 0; route < 2; ++route) {
        for (int run = 0; run < runs; ++run) {
            CLargeImage image;
            if (!image.Open(source)) return false;
            image.rotateSingleThreaded = route == 0;
            std::error_code ec;
            fs::remove(folder / "Rotate_split_source.tif", ec);
            sync();
            const auto t0 = Clock::now();
            if (image.WriteRotatedImage(folder.string(), 30) != 1) {
                std::fprintf(stderr, "turning failed: %s\n", image.rotateError.c_str());
                return false;
            }
            const double seconds = SecondsSince(t0);
            megapixels = static_cast<double>(image.width) * image.height / 1e6;
            std::printf("turn 30 degrees, %-15s run %d: %.3f s, %.1f output Mpx/s\n", names[route],
                        run + 1, seconds, megapixels / seconds);
            if (run == 0 || seconds < best[route]) best[route] = seconds;
        }
        bytes[route] = FileBytes(folder / "Rotate_split_source.tif");
    }
    const bool same = !bytes[0].empty() && bytes[0] == bytes[1];
    std::printf(
        "turn: %.0f output Mpx; single-threaded %.1f Mpx/s, parallel %.1f Mpx/s, "
        "speed-up %.2f; files %s\n",
        megapixels, megapixels / best[0], megapixels / best[1], best[0] / best[1],
        same ? "byte-identical" : "DIFFER");
    std::error_code ec;
    fs::remove(folder / "Rotate_split_source.tif", ec);
    return same;
}

// --- first render ----------------------------------------------------------------------------

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.contains("propagateSizeHints")) qt_message_output(type, context, text);
}

double DecimatedReadSeconds(const std::string& path, int w, int h) {
    const auto t0 = Clock::now();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) return 0;
    const int bands = ds->GetRasterCount();
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * bands);
    const CPLErr err =
        ds->RasterIO(GF_Read, 0, 0, ds->GetRasterXSize(), ds->GetRasterYSize(), buffer.data(), w, h,
                     GDT_Byte, bands, nullptr, bands, 0, 1, nullptr);
    (void)err;
    return SecondsSince(t0);
}

bool RenderFigures(int argc, char** argv, const std::string& source) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietHandler);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName("tessaril-bench");
    CMainFrame frame;
    frame.show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    for (int i = 0; i < 5 && frame.View()->size() != QSize(800, 600); ++i) {
        const QSize extra = frame.size() - frame.View()->size();
        frame.resize(800 + extra.width(), 600 + extra.height());
        QApplication::processEvents();
    }
    CMapManage& m = frame.mapManage;
    // Each opening shows the full extent with a picture built afresh; the best of three
    // openings against the best of three fresh decimated reads.
    double first = 0, read = 0;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = Clock::now();
        if (!frame.OpenImage(source)) return false;
        frame.View()->Drawing().WaitForPicture(600000);  // read off the window's thread
        const double s = SecondsSince(t0);
        if (run == 0 || s < first) first = s;
    }
    const std::shared_ptr<RenderedPicture> picture = frame.View()->Drawing().Renderer().Latest();
    if (!picture) return false;
    const PictureGrid hd = picture->grid;
    for (int run = 0; run < 3; ++run) {
        const double s = DecimatedReadSeconds(source, hd.width, hd.height);
        if (run == 0 || s < read) read = s;
    }
    const auto t0 = Clock::now();
    m.PanBy(400, 300, 300, 250);
    frame.View()->Drawing().WaitForPicture(600000);
    const double pan = SecondsSince(t0);
    std::printf(
        "render: view %d x %d, picture %d x %d; open + first full-extent render "
        "%.1f ms, one decimated GDAL read %.1f ms (best of 3 each), ratio %.2f; pan "
        "%.1f ms\n",
        frame.View()->width(), frame.View()->height(), hd.width, hd.height, first * 1e3, read * 1e3,
        first / read, pan * 1e3);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--split-child") == 0)
        return SplitChild(std::atoi(argv[2]), argv[3], argv[4]);
    // --huge: also the memory of the one-pass route on a 100000 x 100000 image (a minute or
    // so, about 300 MB of disk for the package).
    bool huge = false;
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--huge") == 0) {
            huge = true;
            for (int m = k; m + 1 < argc; ++m) argv[m] = argv[m + 1];
            --argc;
            break;
        }
    const BenchFolder bench(argc > 1 ? argv[1] : nullptr);
    if (!bench.Ok()) return 1;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const fs::path& folder = bench.Path();
    const std::string source = (folder / "split_source.tif").string();
    { CLargeImage registerDrivers; }
    double makeSeconds = 0;
    if (!WriteBenchSource(source, kWidth, kHeight, &makeSeconds)) return 1;
    std::printf("source: %d x %d x 3 sample map GeoTIFF (generated in %.2f s), %u cores\n", kWidth,
                kHeight, makeSeconds, std::max(1u, std::thread::hardware_concurrency()));
    bool ok = SplitFigures("/proc/self/exe", folder, source, runs);
    if (huge) ok = HugeSplitFigures("/proc/self/exe", folder) && ok;
    ok = RotateFigures(folder, source, runs) && ok;
    ok = RenderFigures(argc, argv, source) && ok;
    std::error_code ec;
    fs::remove(source, ec);
    fs::remove(source + ".GCL", ec);
    return ok ? 0 : 1;
}
