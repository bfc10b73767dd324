// The map view on a large image: a 30000 x 32000 three-band tiled GeoTIFF without overviews
// (made once, in a process of its own, and kept in FOLDER for later runs), opened in the
// desktop's view at 1180 x 450. Prints:
//   - the time to the first full-extent paint (best of two openings) against one decimated
//     GDAL read of the whole image at that picture's size (best of two; target: within 1.5
//     times);
//   - the longest time the window's thread was busy in one go (a 5 ms heartbeat timer's
//     longest gap) while the reduced copy and the view cache are built, during ten wheel zooms in to 8 times
//     beyond 1:1 and back out with a pan at each scale, and while opening the image again
//     (target: under 100 ms);
//   - once they exist, the time until each new view is drawn in full detail
//     (target: under 300 ms at every scale);
//   - the peak resident memory of the process (target: under 512 MB).
//
// Usage: bench_view_ui [FOLDER]   (default: /tmp/tessaril-bench-view)
//
// bench_view_ui --jpeg [FOLDER]: a 20000 x 20000 baseline JPEG (a scanned sheet) instead,
// with its view cache in FOLDER/cache (made afresh each run). Prints the time until the cache
// is ready against one full decode of the file, then the time until each view is in full
// detail during ten wheel zooms from full extent to 1:1, Ctrl+1 and pans at 1:1 that leave
// the part read (target: under 300 ms), the longest busy stretch of the window thread
// (target: under 100 ms), the peak resident memory (target: under 512 MB), the cache's size
// on disk, the reuse of the cache when the image opens again, and CPU seconds.
// TESSARIL_BENCH_TRACE=1 also prints every long gap of the window thread and times the
// reference read once more on a thread of its own while the window's events run, which shows
// how much a busy machine slows a read made beside the window's thread.
#include <gdal_priv.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/Tessaril3View.h"
#include "mapview/MapRenderer.h"
#include "mapview/ViewPlan.h"

namespace fs = std::filesystem;
namespace {
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 30000, kHeight = 32000;
constexpr int kViewWidth = 1180, kViewHeight = 450;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A landscape of smooth colour fields with a 50-pixel and a 500-pixel grid and diagonal
// roads, cheap to compute from per-column and per-row tables.
void PaintRow(int y, const std::vector<float>& colWave, std::vector<uint8_t>& row) {
    const float rowWave = std::sin(y * 0.0021f) + 0.5f * std::sin(y * 0.013f + 1.0f);
    const int width = static_cast<int>(row.size() / 3);
    for (int x = 0; x < width; ++x) {
        const float v = colWave[x] + rowWave;  // -3 .. 3
        uint8_t r, g, b;
        if (v < -1.2f) {
            r = 40, g = 90, b = static_cast<uint8_t>(150 + 30 * (v + 3));  // water
        } else if (v < 0.8f) {
            r = static_cast<uint8_t>(90 + 30 * v), g = static_cast<uint8_t>(140 + 20 * v), b = 60;
        } else {
            r = static_cast<uint8_t>(150 + 20 * v), g = static_cast<uint8_t>(120 + 10 * v), b = 80;
        }
        if ((x + y) % 1400 < 9 || (x - y + 64000) % 2300 < 7) r = 220, g = 210, b = 190;  // roads
        if (x % 500 == 0 || y % 500 == 0)
            r = g = b = 255;
        else if (x % 50 == 0 || y % 50 == 0)
            r = r / 2 + 100, g = g / 2 + 100, b = b / 2 + 100;
        uint8_t* p = &row[static_cast<size_t>(x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    }
}

int MakeSource(const std::string& path) {
    GDALAllRegister();
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    CPLStringList options;
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", "256");
    options.SetNameValue("BLOCKYSIZE", "256");
    options.SetNameValue("PHOTOMETRIC", "RGB");
    options.SetNameValue("BIGTIFF", "YES");
    const std::string part = path + ".part";
    GDALDatasetUniquePtr ds(
        gtiff->Create(part.c_str(), kWidth, kHeight, 3, GDT_Byte, options.List()));
    if (!ds) return 1;
    double gt[6] = {500000, 0.1, 0, 4000000, 0, -0.1};
    ds->SetGeoTransform(gt);
    std::vector<float> colWave(kWidth);
    for (int x = 0; x < kWidth; ++x)
        colWave[x] = std::sin(x * 0.0017f) + 0.5f * std::sin(x * 0.011f + 2.0f);
    constexpr int kRows = 256;
    std::vector<uint8_t> strip(static_cast<size_t>(kWidth) * 3 * kRows);
    std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
    for (int y0 = 0; y0 < kHeight; y0 += kRows) {
        for (int r = 0; r < kRows; ++r) {
            PaintRow(y0 + r, colWave, row);
            std::copy(row.begin(), row.end(), strip.begin() + static_cast<size_t>(r) * row.size());
        }
        if (ds->RasterIO(GF_Write, 0, y0, kWidth, kRows, strip.data(), kWidth, kRows, GDT_Byte, 3,
                         nullptr, 3, static_cast<GSpacing>(kWidth) * 3, 1, nullptr) != CE_None)
            return 1;
    }
    ds.reset();
    return std::rename(part.c_str(), path.c_str()) == 0 ? 0 : 1;
}

double DecimatedReadMs(const std::string& path, int w, int h) {
    const auto t0 = Clock::now();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) return 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * 3);
    const CPLErr err = ds->RasterIO(GF_Read, 0, 0, kWidth, kHeight, buffer.data(), w, h, GDT_Byte,
                                    3, nullptr, 3, 0, 1, nullptr);
    (void)err;
    return MsSince(t0);
}

long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

std::string Load() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.contains("propagateSizeHints")) qt_message_output(type, context, text);
}

// The window thread's longest gap between two ticks of a 5 ms timer (started once the first
// paint is timed: its wake-ups cost the other threads a little on a busy machine).
constexpr int kBeatMs = 5;
class Heartbeat {
public:
    Heartbeat() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
            longest_ = std::max(longest_, gap);
            if (trace_ && gap > 50)
                std::fprintf(stderr, "  gap %.0f ms ending %.0f ms after start\n", gap,
                             std::chrono::duration<double, std::milli>(now - start_).count());
            last_ = now;
        });
    }
    void Start() {
        Reset();
        timer_.start(kBeatMs);
    }
    void Reset() {
        longest_ = 0;
        last_ = Clock::now();
    }
    double Longest() const {
        return std::max(longest_,
                        std::chrono::duration<double, std::milli>(Clock::now() - last_).count());
    }

private:
    QTimer timer_;
    const bool trace_ = qEnvironmentVariableIsSet("TESSARIL_BENCH_TRACE");
    const Clock::time_point start_ = Clock::now();
    Clock::time_point last_ = Clock::now();
    double longest_ = 0;
};

// Runs the window's events until done() or the time is up; the milliseconds it took.
template <typename F>
double PumpUntil(F done, double limitMs = 60000) {
    const auto t0 = Clock::now();
    while (!done() && MsSince(t0) < limitMs) {
        QApplication::processEvents(QEventLoop::AllEvents);
        if (!done()) QThread::msleep(1);
    }
    return MsSince(t0);
}

void Wheel(QWidget& view, QPoint p, int delta) {
    QWheelEvent e(QPointF(p), QPointF(view.mapToGlobal(p)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &e);
}
// Makes the benchmark's source once, in a process of its own so that the writing's memory is
// not the view's; false when it could not be written.
bool MadeOnce(const std::string& source, int (*make)(const std::string&)) {
    if (fs::exists(source)) return true;
    const auto t0 = Clock::now();
    const pid_t child = fork();
    if (child == 0) _exit(make(source));
    int status = 1;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(source)) {
        std::fprintf(stderr, "cannot write %s\n", source.c_str());
        return false;
    }
    std::printf("made %s (%.0f MB) in %.1f s\n", source.c_str(), fs::file_size(source) / 1e6,
                MsSince(t0) / 1e3);
    return true;
}

// The source made once, opened as new (no correction file), and the view cache in
// FOLDER/cache made afresh: every run measures the same first opening.
bool PrepareRun(const fs::path& folder, const std::string& source,
                int (*make)(const std::string&)) {
    if (!MadeOnce(source, make)) return false;
    std::error_code ec;
    fs::remove(source + ".GCL", ec);
    const fs::path cache = folder / "cache";
    fs::remove_all(cache, ec);
    fs::create_directories(cache);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    return true;
}

// The desktop as a run drives it: offscreen unless told otherwise, Qt's chatter quiet, numbers
// printed the C way. argc must outlive the application.
std::unique_ptr<QApplication> StartApp(int& argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName("tessaril-bench");
    GDALAllRegister();
    return app;
}

// Shows the frame sized so that its view is kViewWidth x kViewHeight.
void ShowAtViewSize(CMainFrame& frame) {
    frame.show();
    for (int i = 0; i < 5 && frame.View()->size() != QSize(kViewWidth, kViewHeight); ++i) {
        const QSize extra = frame.size() - frame.View()->size();
        frame.resize(kViewWidth + extra.width(), kViewHeight + extra.height());
        QApplication::processEvents();
    }
}

// Runs action and waits for the view to show full detail; notes the time with the scale it
// ended at (oneToOne: units per pixel at 1:1) and returns it in ms.
template <typename F>
double TimeToDetail(CMapDrawing& drawing, const CMapManage& m, double oneToOne, const char* what,
                    F action, std::vector<std::string>& notes) {
    const auto s0 = Clock::now();
    action();
    PumpUntil([&] { return drawing.ShowsFullDetail(); });
    const double ms = MsSince(s0);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s at %.4f screen px per image px: %.0f ms", what,
                  oneToOne / m.viewport.unitsPerPixel, ms);
    notes.push_back(buf);
    return ms;
}

}  // namespace

int JpegMain(int argc, char** argv, const fs::path& folder);
double CpuSeconds();

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--jpeg") == 0) {
        const fs::path folder =
            argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tessaril-bench-view";
        return JpegMain(argc, argv, folder);
    }
    const fs::path folder =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tessaril-bench-view";
    fs::create_directories(folder);
    const std::string source = (folder / "large_30000x32000.tif").string();
    if (!PrepareRun(folder, source, MakeSource)) return 1;

    const std::unique_ptr<QApplication> app = StartApp(argc, argv);

    CMainFrame frame;
    ShowAtViewSize(frame);
    CTessaril3View& view = *frame.View();
    CMapDrawing& drawing = view.Drawing();
    CMapManage& m = frame.mapManage;
    std::printf("load before: %s; view %d x %d; GDAL block cache %lld MB\n", Load().c_str(),
                view.width(), view.height(), static_cast<long long>(GDALGetCacheMax64() >> 20));

    // The reference: one decimated read of the whole image at the full-extent picture's size.
    const double k = std::min(static_cast<double>(kViewWidth) / kWidth,
                              static_cast<double>(kViewHeight) / kHeight);
    const PictureGrid grid = PictureGridAt(kWidth, kHeight, k);
    const double reference = std::min(DecimatedReadMs(source, grid.width, grid.height),
                                      DecimatedReadMs(source, grid.width, grid.height));
    if (qEnvironmentVariableIsSet("TESSARIL_BENCH_TRACE")) {
        double threaded = 0;
        std::thread reader([&] { threaded = DecimatedReadMs(source, grid.width, grid.height); });
        PumpUntil([&] { return threaded > 0; });
        reader.join();
        std::fprintf(stderr, "reference read on a thread while pumping: %.0f ms\n", threaded);
    }

    // When the worker starts and ends its reads, to tell reading from waiting.
    std::atomic<double> readStart{0}, readEnd{0};
    const auto origin = Clock::now();
    drawing.Renderer().onReadStart = [&](uint64_t) {
        if (readStart.load() == 0) readStart.store(MsSince(origin));
    };
    {
        auto delivered = drawing.Renderer().onPictureReady;
        drawing.Renderer().onPictureReady = [&, delivered] {
            if (readEnd.load() == 0) readEnd.store(MsSince(origin));
            delivered();
        };
    }
    Heartbeat beat;
    auto t0 = Clock::now();
    if (qEnvironmentVariableIsSet("TESSARIL_BENCH_TRACE")) std::fprintf(stderr, "open\n");
    if (!frame.OpenImage(source)) {
        std::fprintf(stderr, "cannot open %s\n", source.c_str());
        return 1;
    }
    PumpUntil([&] { return drawing.ShowsFullDetail(); });
    view.Surface();  // the paint itself
    const double firstPaint = MsSince(t0);
    if (qEnvironmentVariableIsSet("TESSARIL_BENCH_TRACE")) std::fprintf(stderr, "painted\n");
    std::printf("first read started %.0f ms after the open began, took %.0f ms\n",
                readStart.load() - std::chrono::duration<double, std::milli>(t0 - origin).count(),
                readEnd.load() - readStart.load());
    std::printf(
        "first full-extent paint %.0f ms; one decimated GDAL read of the whole image "
        "into %d x %d: %.0f ms (best of two); ratio %.2f (target <= 1.5); reads "
        "abandoned %llu; view %d x %d\n",
        firstPaint, grid.width, grid.height, reference, firstPaint / reference,
        static_cast<unsigned long long>(drawing.Renderer().AbandonedCount()), view.width(),
        view.height());

    beat.Start();
    const double copyCpu0 = CpuSeconds();
    const double copyMs = PumpUntil(
        [&] {
            return drawing.Renderer().ReducedCopyReady() && !drawing.Renderer().ViewCacheBuilding();
        },
        600000);
    std::printf(
        "reduced copy (%.1f MB in memory) and view cache (%.0f MB on disk) complete %.1f s "
        "after the first paint (%.1f CPU s); longest busy stretch of the window thread while "
        "they were built: %.1f ms\n",
        drawing.Renderer().ReducedCopyBytes() / 1048576.0,
        drawing.Renderer().ViewCacheBytes() / 1048576.0, copyMs / 1e3,
        CpuSeconds() - copyCpu0, beat.Longest());

    // Ten wheel zooms from full extent to 8 times beyond 1:1, a pan at each scale, and back.
    const QPoint centre(kViewWidth / 2, kViewHeight / 2);
    const double oneToOne = OneToOneUnitsPerPixel(m.correction);
    const double target = oneToOne / 8;
    const int notchesIn = static_cast<int>(
        std::ceil(std::log(m.viewport.unitsPerPixel / target) / std::log(1 / 0.75)));
    const double fullExtent = m.viewport.unitsPerPixel;
    std::vector<std::string> notes;
    double worstDetail = 0;
    beat.Reset();
    auto step = [&](const char* what, auto action) {
        worstDetail =
            std::max(worstDetail, TimeToDetail(drawing, m, oneToOne, what, action, notes));
    };
    int done = 0;
    for (int i = 0; i < 10; ++i) {
        const int notches = (notchesIn * (i + 1)) / 10 - done;
        done += notches;
        step("zoom in ", [&] { Wheel(view, centre, 120 * notches); });
        step("  pan   ",
             [&] { m.PanBy(centre.x(), centre.y(), centre.x() - 200, centre.y() - 80); });
    }
    const double deepest = oneToOne / m.viewport.unitsPerPixel;
    const int notchesOut = static_cast<int>(
        std::ceil(std::log(fullExtent / m.viewport.unitsPerPixel) / std::log(1.25)));
    done = 0;
    for (int i = 0; i < 10; ++i) {
        const int notches = (notchesOut * (i + 1)) / 10 - done;
        done += notches;
        step("zoom out", [&] { Wheel(view, centre, -120 * notches); });
        step("  pan   ",
             [&] { m.PanBy(centre.x(), centre.y(), centre.x() + 200, centre.y() + 80); });
    }
    const double zoomBusy = beat.Longest();
    for (const std::string& n : notes) std::printf("  %s\n", n.c_str());
    std::printf(
        "ten zooms in (%d notches) to %.1f screen px per image px and ten out, a pan at each "
        "scale: longest busy stretch of the window thread %.1f ms (target < 100); "
        "slowest view to full detail %.0f ms (target < 300)\n",
        notchesIn, deepest, zoomBusy, worstDetail);
    // Opening again (a new opening reads afresh) with the heartbeat running.
    beat.Reset();
    t0 = Clock::now();
    frame.OpenImage(source);
    PumpUntil([&] { return drawing.ShowsFullDetail(); });
    view.Surface();
    const double secondPaint = MsSince(t0);
    const double bestPaint = std::min(firstPaint, secondPaint);
    std::printf(
        "opening again: first paint %.0f ms, longest busy stretch of the window thread "
        "until then %.1f ms (target < 100)\n",
        secondPaint, beat.Longest());
    std::printf(
        "first full-extent paint, best of the two openings: %.0f ms against %.0f ms for "
        "one decimated read: ratio %.2f (target <= 1.5)\n",
        bestPaint, reference, bestPaint / reference);
    std::printf("peak resident memory %.0f MB (target < 512); load after: %s; CPU s in all %.1f\n",
                PeakResidentKb() / 1024.0, Load().c_str(), CpuSeconds());
    return 0;
}

namespace {
constexpr int kJpegSide = 20000;

int MakeJpeg(const std::string& path) {
    const std::string part = path + ".part";
    FILE* out = std::fopen(part.c_str(), "wb");
    if (out == nullptr) return 1;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = kJpegSide;
    c.image_height = kJpegSide;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<float> colWave(kJpegSide);
    for (int x = 0; x < kJpegSide; ++x)
        colWave[x] = std::sin(x * 0.0017f) + 0.5f * std::sin(x * 0.011f + 2.0f);
    std::vector<uint8_t> row(static_cast<size_t>(kJpegSide) * 3);
    for (int y = 0; y < kJpegSide; ++y) {
        PaintRow(y, colWave, row);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(out);
    return std::rename(part.c_str(), path.c_str()) == 0 ? 0 : 1;
}

}  // namespace

double CpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

namespace {

// One decode of the whole file at full resolution, top to bottom, as GDAL gives it.
double FullDecodeMs(const std::string& path, double* cpu) {
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) return 0;
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    constexpr int kRows = 256;
    std::vector<uint8_t> strip(static_cast<size_t>(w) * 3 * kRows);
    for (int y = 0; y < h; y += kRows) {
        const int rows = std::min(kRows, h - y);
        const CPLErr err = ds->RasterIO(GF_Read, 0, y, w, rows, strip.data(), w, rows, GDT_Byte, 3,
                                        nullptr, 3, static_cast<GSpacing>(w) * 3, 1, nullptr);
        (void)err;
    }
    *cpu = CpuSeconds() - c0;
    return MsSince(t0);
}

uint64_t FolderBytes(const fs::path& folder) {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}
}  // namespace

int JpegMain(int argc, char** argv, const fs::path& folder) {
    fs::create_directories(folder);
    const std::string source = (folder / "sheet_20000x20000.jpg").string();
    if (!PrepareRun(folder, source, MakeJpeg)) return 1;

    const std::unique_ptr<QApplication> app = StartApp(argc, argv);
    // As the desktop does, before the reference decode too: GDAL's default block cache, a share
    // of the machine's memory, would otherwise fill with the decoded rows.
    BoundDesktopBlockCache();

    double decodeCpu = 0;
    const double decode = FullDecodeMs(source, &decodeCpu);
    std::printf("load before: %s; one full decode of the JPEG through GDAL: %.0f ms (%.1f CPU s)\n",
                Load().c_str(), decode, decodeCpu);

    CMainFrame frame;
    ShowAtViewSize(frame);
    CTessaril3View& view = *frame.View();
    CMapDrawing& drawing = view.Drawing();
    CMapManage& m = frame.mapManage;
    CMapRenderer& renderer = drawing.Renderer();

    Heartbeat beat;
    beat.Start();
    double c0 = CpuSeconds();
    auto t0 = Clock::now();
    if (!frame.OpenImage(source)) {
        std::fprintf(stderr, "cannot open %s\n", source.c_str());
        return 1;
    }
    const double firstPaint = PumpUntil([&] { return drawing.ShowsFullDetail(); }, 600000);
    const double ready = PumpUntil([&] { return renderer.ViewCacheReady(); }, 600000) + firstPaint;
    const double readyCpu = CpuSeconds() - c0;
    std::printf(
        "first full-extent paint %.0f ms; view cache ready %.0f ms after the open (%.1f CPU s): "
        "ratio to one full decode %.2f (target <= 1.5); cache on disk %.0f MB; longest busy "
        "stretch of the window thread meanwhile %.1f ms\n",
        firstPaint, ready, readyCpu, ready / decode, FolderBytes(folder / "cache" / "tessaril") / 1048576.0,
        beat.Longest());

    const QPoint centre(kViewWidth / 2, kViewHeight / 2);
    const double oneToOne = OneToOneUnitsPerPixel(m.correction);
    const double fullExtent = m.viewport.unitsPerPixel;
    std::vector<std::string> notes;
    double worstDetail = 0;
    beat.Reset();
    c0 = CpuSeconds();
    auto step = [&](const char* what, auto action) {
        worstDetail =
            std::max(worstDetail, TimeToDetail(drawing, m, oneToOne, what, action, notes));
    };
    // Ten wheel zooms from full extent to 1:1.
    const int notchesIn = static_cast<int>(
        std::ceil(std::log(fullExtent / oneToOne) / std::log(1 / 0.75)));
    int done = 0;
    for (int i = 0; i < 10; ++i) {
        const int notches = (notchesIn * (i + 1)) / 10 - done;
        done += notches;
        if (notches > 0) step("zoom in ", [&] { Wheel(view, centre, 120 * notches); });
    }
    step("Ctrl+1  ", [&] { frame.RunCommand(ID_MAP_ONE_TO_ONE); });
    // Pans at 1:1 that leave what was read (a view and a quarter each way).
    for (int i = 0; i < 6; ++i) {
        const int dx = (i % 2 == 0 ? 1 : -1) * kViewWidth * 3 / 2;
        const int dy = (i % 3 == 0 ? 1 : -1) * kViewHeight * 3 / 2;
        step("  pan   ", [&] { m.PanBy(centre.x(), centre.y(), centre.x() - dx, centre.y() - dy); });
    }
    step("zoom out", [&] { Wheel(view, centre, -120 * 3); });
    const double viewCpu = CpuSeconds() - c0;
    for (const std::string& n : notes) std::printf("  %s\n", n.c_str());
    std::printf(
        "with the cache ready: slowest view to full detail %.0f ms (target < 300); longest busy "
        "stretch of the window thread %.1f ms (target < 100); %.1f CPU s for %zu views\n",
        worstDetail, beat.Longest(), viewCpu, notes.size());

    // Opening again finds the cache.
    t0 = Clock::now();
    frame.OpenImage(source);
    PumpUntil([&] { return drawing.ShowsFullDetail(); });
    const double again = PumpUntil([&] { return renderer.ViewCacheReady(); }) + MsSince(t0) * 0;
    std::printf("opening again: full extent in %.0f ms, cache found ready after %.0f ms more\n",
                MsSince(t0) - again, again);
    std::printf("peak resident memory %.0f MB (target < 512); load after: %s; CPU s in all %.1f\n",
                PeakResidentKb() / 1024.0, Load().c_str(), CpuSeconds());
    return 0;
}
