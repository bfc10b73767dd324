// The performance figures of the heavy work, in one run, on a generated 10000 x 8000
// three-band GeoTIFF (the sample map):
//   - the split export with the single-threaded route and the parallel one: seconds, tiles
//     per second, their ratio and the peak memory of each (each run in a process of its own,
//     measured with getrusage), and whether the packages are the same byte for byte;
//   - the turned image at 30 degrees with both routes: output megapixels per second;
//   - the first full-extent render in an 800 x 600 view against one decimated GDAL read.
//
// Usage: bench_perf_ui [FOLDER] [RUNS]   (default: a fresh temporary folder, 2 runs each)
// Before each timed run the files written so far are flushed to the disk (sync), so that
// their writing does not slow the run down.
#include <gdal_priv.h>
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

// Child: cuts source into out with one route and prints "<tiles> <seconds> <peak KiB>".
int SplitChild(bool singleThreaded, const std::string& source, const std::string& out) {
    CLargeImage image;
    if (!image.Open(source)) return 1;
    image.outputFolder = out;
    image.tileWidth = image.tileHeight = 256;
    image.splitSingleThreaded = singleThreaded;
    const auto t0 = Clock::now();
    const SplitOutcome o = RunSplitJob(image);
    const double seconds = SecondsSince(t0);
    if (o.end != SplitEnd::Complete) {
        std::fprintf(stderr, "split failed: %s\n", o.reason.c_str());
        return 1;
    }
    std::printf("%d %.6f %ld\n", image.tileTotal, seconds, PeakResidentKb());
    return 0;
}

struct SplitRun {
    bool ok = false;
    int tiles = 0;
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the whole process
    long peakKb = 0;
};

SplitRun RunSplitChild(const char* self, bool singleThreaded, const std::string& source,
                       const std::string& out) {
    SplitRun r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(self, self, "--split-child", singleThreaded ? "1" : "0", source.c_str(), out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(text.c_str(), "%d %lf %ld", &r.tiles, &r.seconds, &r.peakKb) == 3;
    r.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                   usage.ru_stime.tv_usec / 1e6;
    return r;
}

bool SplitFigures(const char* self, const fs::path& folder, const std::string& source, int runs) {
    const char* names[2] = {"single-threaded", "parallel"};
    SplitRun best[2];
    long peak[2] = {0, 0};
    for (int run = 0; run < runs; ++run) {
        for (int route = 0; route < 2; ++route) {
            const fs::path out = folder / ("split_" + std::to_string(route));
            std::error_code ec;
            fs::remove_all(out, ec);
            fs::create_directories(out);
            sync();  // the disk's writing of earlier files does not count
            const SplitRun r = RunSplitChild(self, route == 0, source, out.string());
            if (!r.ok) {
                std::fprintf(stderr, "the %s split failed\n", names[route]);
                return false;
            }
            std::printf(
                "split, %-15s run %d: %d tiles in %.3f s, %.0f tiles/s, peak %.1f MB, "
                "CPU %.2f s\n",
                names[route], run + 1, r.tiles, r.seconds, r.tiles / r.seconds, r.peakKb / 1024.0,
                r.cpuSeconds);
            if (best[route].seconds == 0 || r.seconds < best[route].seconds) best[route] = r;
            peak[route] = std::max(peak[route], r.peakKb);
        }
    }
    // The two packages, file by file (the configuration file holds the time it was written).
    bool same = true;
    for (const char* ext : {".data", ".sko", ".pack", ".GCP"}) {
        const std::string name = std::string("split_source/split_source") + ext;
        const std::string a = FileBytes(folder / "split_0" / name);
        const std::string b = FileBytes(folder / "split_1" / name);
        if (a.empty() || a != b) {
            same = false;
            std::printf("  %s differs\n", ext);
        }
    }
    std::printf(
        "split: single-threaded %.3f s (%.0f tiles/s, peak %.1f MB), parallel %.3f s "
        "(%.0f tiles/s, peak %.1f MB), speed-up %.2f; packages %s\n",
        best[0].seconds, best[0].tiles / best[0].seconds, peak[0] / 1024.0, best[1].seconds,
        best[1].tiles / best[1].seconds, peak[1] / 1024.0, best[0].seconds / best[1].seconds,
        same ? "byte-identical" : "DIFFER");
    for (int route = 0; route < 2; ++route) {
        std::error_code ec;
        fs::remove_all(folder / ("split_" + std::to_string(route)), ec);
    }
    return same;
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
        return SplitChild(std::strcmp(argv[2], "1") == 0, argv[3], argv[4]);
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
    ok = RotateFigures(folder, source, runs) && ok;
    ok = RenderFigures(argc, argv, source) && ok;
    std::error_code ec;
    fs::remove(source, ec);
    fs::remove(source + ".GCL", ec);
    return ok ? 0 : 1;
}
