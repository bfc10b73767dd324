// What the split export costs beyond encoding its tiles, on a generated textured three-band
// GeoTIFF (the sample map, 10000 x 8000 by default: 2487 tiles), in one run:
//   (a) the CPU seconds of the split job (one-pass route) against the CPU seconds of only
//       encoding the same tiles with the package's JPEG settings on every core (their pixels
//       prepared in memory first, not counted; target: at most 1.35 times);
//   (b) the time from the job's start to its first tile stored (target: about 1 s);
//   (c) tiles per second of the split against `vips dzsave` (256-pixel tiles, quality 75,
//       VIPS_CONCURRENCY=2) with a busy loop on one core beside both (target: at least
//       1.5 times), and without it;
//   (d) for the same pixels as a baseline JPEG file (quality 85): the job's CPU against the
//       CPU of its reads alone (the same reads the job makes: one pass over the image and one
//       over each DCT scale its levels are read from, any other levels' tiles one by one, with
//       the job's GDAL caches) and of its encoding alone;
//   (e) the same pixels as a progressive JPEG: the split's time, CPU and peak memory.
// Each run is a process of its own (CPU seconds and peak memory its own); the load average is
// printed with the figures.
//
// Usage: bench_split_cost [WIDTH HEIGHT] [--folder DIR] [--no-jpeg]
#include <gdal_priv.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFolder.h"
#include "bench/ChildRun.h"
#include "bench/TranslateSource.h"
#include "platform/ParallelTeam.h"
#include "platform/WindowMessage.h"
#include "raster/LargeImage.h"
#include "split/SplitWorker.h"
#include "split/package/SplitPlan.h"
#include "split/tiles/DirectJpeg.h"
#include "split/tiles/OnePassMaker.h"
#include "split/tiles/OnePassRoute.h"
#include "split/tiles/SplitTile.h"
#include "split/tiles/TileMaker.h"

namespace fs = std::filesystem;
namespace {
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double ProcessCpu() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return CpuSeconds(u);
}

double ThreadCpu() {
    struct timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::string Load() {
    double l[3] = {0, 0, 0};
    if (getloadavg(l, 3) < 3) return "load ?";
    char s[64];
    std::snprintf(s, sizeof s, "load %.2f %.2f %.2f", l[0], l[1], l[2]);
    return s;
}

// Notes when the job stores its first tile.
class FirstTileWindow : public IMessageWindow {
public:
    Clock::time_point start;
    double cpuAtStart = 0;
    double seconds = -1, cpu = -1;
    intptr_t SendWindowMessage(uint32_t message, uintptr_t, intptr_t lParam) override {
        if (message == WM_SPLIT_PROGRESS && lParam == kProgressTile && seconds < 0) {
            seconds = SecondsSince(start);
            cpu = ProcessCpu() - cpuAtStart;
        }
        return 0;
    }
};

// Child: the split of source into out by the default route. Prints "<tiles> <seconds> <CPU s>
// <first tile s> <first tile CPU s> <peak KiB> <one pass>"; the CPU counts the job alone.
int SplitChild(const std::string& source, const std::string& out) {
    CLargeImage image;
    if (!image.Open(source)) return 1;
    image.outputFolder = out;
    FirstTileWindow window;
    image.progressWindow = &window;
    window.cpuAtStart = ProcessCpu();
    window.start = Clock::now();
    const SplitOutcome o = RunSplitJob(image);
    const double seconds = SecondsSince(window.start);
    const double cpu = ProcessCpu() - window.cpuAtStart;
    if (o.end != SplitEnd::Complete) {
        std::fprintf(stderr, "split failed: %s\n", o.reason.c_str());
        return 1;
    }
    std::printf("%d %.6f %.6f %.6f %.6f %ld %d\n", image.tileTotal, seconds, cpu, window.seconds,
                window.cpu, ProcessStatusKb("VmHWM"), o.onePass ? 1 : 0);
    return 0;
}

// Child: every tile of the package prepared in memory (read, filled, cleaned: not counted),
// in batches, each batch then encoded by the package's encoder on every core. Prints
// "<tiles> <encoding CPU s> <encoding wall s> <JPEG bytes>".
int EncodeChild(const std::string& source) {
    CLargeImage image;
    if (!image.Open(source)) return 1;
    const SplitPlan plan = ComputeSplitPlan(image.width, image.height, image.tileWidth);
    GDALDatasetUniquePtr own =
        OpenRasterAgain(source, image.width, image.height, image.bandCount, false);
    if (!own) return 1;
    const int32_t t = plan.tileSize, bands = image.bandCount;
    std::vector<TileId> ids;
    for (int32_t L = 0; L < plan.LevelCount(); ++L)
        for (int32_t i = 0; i < plan.levels[L].rows; ++i)
            for (int32_t j = 0; j < plan.levels[L].columns; ++j) ids.push_back({L, i, j});
    const int workers = std::max(HardwareThreads(), 1);
    constexpr size_t kBatch = 96;
    std::vector<std::vector<uint8_t>> batch;
    double cpu = 0, wall = 0;
    long long bytes = 0;
    bool ok = true;
    for (size_t from = 0; from < ids.size() && ok; from += kBatch) {
        batch.clear();
        for (size_t k = from; k < std::min(ids.size(), from + kBatch); ++k)
            batch.push_back(
                PrepareTile(image, plan, ids[k].level, ids[k].row, ids[k].column, own.get()));
        std::vector<double> threadCpu(workers, 0);
        std::vector<long long> threadBytes(workers, 0);
        std::vector<char> threadOk(workers, 1);
        const auto t0 = Clock::now();
        std::vector<std::thread> team;
        for (int w = 0; w < workers; ++w)
            team.emplace_back([&, w] {
                const double c0 = ThreadCpu();
                std::vector<uint8_t> jpeg;
                std::string why;
                for (size_t k = w; k < batch.size(); k += workers) {
                    threadOk[w] &= EncodeTileDirect(batch[k].data(), bands, t, &jpeg, &why);
                    threadBytes[w] += static_cast<long long>(jpeg.size());
                }
                threadCpu[w] = ThreadCpu() - c0;
            });
        for (std::thread& th : team) th.join();
        wall += SecondsSince(t0);
        for (int w = 0; w < workers; ++w) {
            cpu += threadCpu[w];
            bytes += threadBytes[w];
            ok = ok && threadOk[w];
        }
    }
    if (!ok) return 1;
    std::printf("%zu %.6f %.6f %lld\n", ids.size(), cpu, wall, bytes);
    return 0;
}

// Child: the reads the job makes, alone, part after part as the job makes them
// (PlanOnePassSegments): each one-pass part reads its raster (the image, or the overview or
// DCT-scaled decoding its levels are read from) once, in strips one tile row high in the
// route's bands and chunks, with the route's GDAL cache, through handles of its own; the other
// levels' tiles are read one by one (with the per-tile route's cache). Prints "<one-pass reads
// CPU s> <passes> <tiles read on their own> <their CPU s>".
int ReadsChild(const std::string& source) {
    CLargeImage image;
    if (!image.Open(source)) return 1;
    const SplitPlan plan = ComputeSplitPlan(image.width, image.height, image.tileWidth);
    const int32_t t = plan.tileSize, b = image.bandCount, W = image.width, H = image.height;
    GDALDatasetUniquePtr planner = OpenRasterAgain(source, W, H, b, true);
    if (!planner) return 1;
    const std::vector<OnePassSegment> segments = PlanOnePassSegments(planner.get(), plan);
    planner.reset();
    const int64_t previous = GDALGetCacheMax64();
    double passCpu = 0, tileCpu = 0;
    int passes = 0;
    int64_t count = 0;
    for (const OnePassSegment& segment : segments) {
        if (segment.onePass) {
            GDALDatasetUniquePtr full = OpenRasterAgain(source, W, H, b, true);
            if (!full) return 1;
            SplitPlan part = plan;  // the levels up to the part's last, as the job's maker has
            part.levels.resize(static_cast<size_t>(segment.endLevel));
            part.tileTotal = plan.TilesBefore(segment.endLevel);
            const OnePassRaster& raster = segment.raster;
            const OnePassLayout layout =
                ComputeOnePassLayout(part, b, segment.firstLevel, raster);
            const int32_t rw = RasterWidth(part, raster), rh = RasterHeight(part, raster);
            GDALSetCacheMax64(
                COnePassMaker::ReadCacheBytes(full.get(), layout, raster, rw, t, b));
            const double c0 = ProcessCpu();
            std::vector<uint8_t> chunk(static_cast<size_t>(layout.chunkWidth) * t * b);
            for (int32_t x0 = 0; x0 < rw; x0 += layout.bandWidth) {
                const int32_t x1 = std::min(rw, x0 + layout.bandWidth);
                for (int32_t s0 = 0; s0 < rh; s0 += t)
                    for (int32_t c = x0; c < x1; c += layout.chunkWidth) {
                        const int32_t cw = std::min(x1, c + layout.chunkWidth) - c;
                        const int32_t ch = std::min(rh, s0 + t) - s0;
                        if (!ReadOnePassRaster(full.get(), raster, b, c, s0, cw, ch, chunk.data(),
                                               static_cast<int64_t>(cw) * b, nullptr))
                            return 1;
                    }
            }
            passCpu += ProcessCpu() - c0;
            ++passes;
            continue;
        }
        GDALDatasetUniquePtr tiles = OpenRasterAgain(source, W, H, b, false);
        if (!tiles) return 1;
        int blockX = 0, blockY = 0;
        tiles->GetRasterBand(1)->GetBlockSize(&blockX, &blockY);
        GDALSetCacheMax64(
            CTileMaker::JobCacheBytes(W, b, std::max(blockY, 1), t, previous, false));
        const double c0 = ProcessCpu();
        for (int32_t L = segment.firstLevel; L < segment.endLevel; ++L)
            for (int32_t i = 0; i < plan.levels[L].rows; ++i)
                for (int32_t j = 0; j < plan.levels[L].columns; ++j, ++count)
                    ReadTileFrom(tiles.get(), b, ComputeTileWindow(plan, L, i, j));
        tileCpu += ProcessCpu() - c0;
    }
    GDALSetCacheMax64(previous);
    std::printf("%.6f %d %lld %.6f\n", passCpu, passes, static_cast<long long>(count), tileCpu);
    return 0;
}

struct SplitRun {
    bool ok = false;
    int tiles = 0, onePass = 0;
    double seconds = 0, cpu = 0, first = 0, firstCpu = 0;
    long peakKb = 0;
};

SplitRun RunSplit(const std::string& source, const fs::path& folder) {
    const fs::path out = folder / "out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    sync();
    SplitRun r;
    const ChildRun c = RunChildProcess({"/proc/self/exe", "--split-child", source, out.string()});
    r.ok = c.exitedWell &&
           std::sscanf(c.out.c_str(), "%d %lf %lf %lf %lf %ld %d", &r.tiles, &r.seconds, &r.cpu,
                       &r.first, &r.firstCpu, &r.peakKb, &r.onePass) == 7;
    fs::remove_all(out, ec);
    return r;
}

DzsaveRun RunDzsave(const std::string& source, const fs::path& folder) {
    const fs::path out = folder / "out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    sync();
    const DzsaveRun d = RunVipsDzsave(source, out, {"VIPS_CONCURRENCY=2"});
    fs::remove_all(out, ec);
    return d;
}

void PrintSplit(const char* what, const SplitRun& s) {
    std::printf("  %-26s %5d tiles %6.2f s (CPU %6.2f s) %6.0f tiles/s, %s, peak %.0f MB; %s\n",
                what, s.tiles, s.seconds, s.cpu, s.tiles / s.seconds,
                s.onePass ? "one-pass" : "per-tile", s.peakKb / 1024.0, Load().c_str());
}

void PrintDzsave(const DzsaveRun& d) {
    std::printf("  %-26s %5d tiles %6.2f s (CPU %6.2f s) %6.0f tiles/s, peak %.0f MB; %s\n",
                "vips dzsave", d.tiles, d.seconds, d.cpuSeconds, d.tiles / d.seconds,
                d.peakKb / 1024.0, Load().c_str());
}

// A process that keeps one core busy until it is ended.
class BusyLoop {
public:
    BusyLoop() {
        pid_ = fork();
        if (pid_ == 0) {
            volatile unsigned long n = 0;
            for (;;) n = n + 1;
        }
    }
    ~BusyLoop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    BusyLoop(const BusyLoop&) = delete;
    BusyLoop& operator=(const BusyLoop&) = delete;

private:
    pid_t pid_ = -1;
};

// (c): the split and dzsave one after the other, each beside a busy loop when `busy`.
void Compare(const std::string& source, const fs::path& folder, bool vips, bool busy) {
    std::unique_ptr<BusyLoop> loop;
    if (busy) loop = std::make_unique<BusyLoop>();
    const SplitRun s = RunSplit(source, folder);
    if (!s.ok) {
        std::printf("  split failed\n");
        return;
    }
    PrintSplit(busy ? "split, busy loop beside" : "split", s);
    if (!vips) return;
    const DzsaveRun d = RunDzsave(source, folder);
    if (!d.ok) {
        std::printf("  vips dzsave failed\n");
        return;
    }
    PrintDzsave(d);
    std::printf("  split / dzsave%s: %.2f x tiles per s (target >= 1.5 with the busy loop), %.2f x "
                "tiles per CPU s\n",
                busy ? " with the busy loop" : "", (s.tiles / s.seconds) / (d.tiles / d.seconds),
                (s.tiles / s.cpu) / (d.tiles / d.cpuSeconds));
}

struct EncodeRun {
    bool ok = false;
    long long tiles = 0, bytes = 0;
    double cpu = 0, wall = 0;
};

EncodeRun RunEncode(const std::string& source) {
    EncodeRun e;
    const ChildRun c = RunChildProcess({"/proc/self/exe", "--encode-child", source});
    e.ok = c.exitedWell && std::sscanf(c.out.c_str(), "%lld %lf %lf %lld", &e.tiles, &e.cpu,
                                       &e.wall, &e.bytes) == 4;
    return e;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--split-child") == 0)
        return SplitChild(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--encode-child") == 0) return EncodeChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--reads-child") == 0) return ReadsChild(argv[2]);
    const char* given = nullptr;
    bool jpeg = true;
    std::vector<int> sizes;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--folder") == 0 && k + 1 < argc)
            given = argv[++k];
        else if (std::strcmp(argv[k], "--no-jpeg") == 0)
            jpeg = false;
        else
            sizes.push_back(std::atoi(argv[k]));
    }
    const int w = sizes.size() >= 2 ? sizes[0] : 10000, h = sizes.size() >= 2 ? sizes[1] : 8000;
    const BenchFolder bench(given);
    if (!bench.Ok()) return 1;
    const fs::path& folder = bench.Path();
    { CLargeImage registerDrivers; }
    const std::string map = (folder / "map.tif").string();
    double made = 0;
    if (!WriteBenchSource(map, w, h, &made)) return 1;
    const bool vips = std::system("command -v vips >/dev/null 2>&1") == 0;
    std::printf("source: %d x %d x 3 sample map GeoTIFF (written in %.1f s); %d cores; vips %s; "
                "%s\n",
                w, h, made, HardwareThreads(), vips ? "with VIPS_CONCURRENCY=2" : "not installed",
                Load().c_str());

    // (a) and (b): the split and the encoding alone one after the other, three times (the
    // machine's other work shifts CPU seconds as well as times); the median pair counts.
    constexpr int kPairs = 3;
    std::vector<SplitRun> splits;
    std::vector<EncodeRun> encodes;
    for (int k = 0; k < kPairs; ++k) {
        splits.push_back(RunSplit(map, folder));
        encodes.push_back(RunEncode(map));
        if (!splits.back().ok || !encodes.back().ok) {
            std::printf("the split or the encoding alone failed\n");
            return 1;
        }
        const SplitRun& s = splits.back();
        const EncodeRun& e = encodes.back();
        std::printf("(a) split job:       %5d tiles %6.2f s, CPU %6.2f s (%s), peak %.0f MB; %s\n",
                    s.tiles, s.seconds, s.cpu, s.onePass ? "one-pass" : "per-tile",
                    s.peakKb / 1024.0, Load().c_str());
        std::printf("    encoding alone:  %5lld tiles %6.2f s, CPU %6.2f s on %d threads (%.1f MB "
                    "of JPEG); split CPU / encoding CPU %.2f\n",
                    e.tiles, e.wall, e.cpu, HardwareThreads(), e.bytes / 1e6, s.cpu / e.cpu);
    }
    std::vector<int> order(kPairs);
    for (int k = 0; k < kPairs; ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return splits[a].cpu / encodes[a].cpu < splits[b].cpu / encodes[b].cpu;
    });
    const int median = order[kPairs / 2];
    std::printf("(a) split CPU / encoding CPU, median of %d: %.2f (target <= 1.35)\n", kPairs,
                splits[median].cpu / encodes[median].cpu);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return splits[a].first < splits[b].first; });
    const SplitRun& s = splits[order[kPairs / 2]];
    std::printf("(b) first tile stored %.2f s after the start (CPU %.2f s), median of %d (target "
                "about 1 s)\n",
                s.first, s.firstCpu, kPairs);

    // (c)
    std::printf("(c) against vips dzsave, one after the other:\n");
    Compare(map, folder, vips, true);
    Compare(map, folder, vips, false);

    // (d)
    if (!jpeg) return 0;
    const std::string file = (folder / "map.jpg").string();
    if (!TranslateSource(map, file, {"-of", "JPEG", "-co", "QUALITY=85"})) {
        std::printf("(d) the JPEG file could not be written\n");
        return 1;
    }
    // The same pixels as a progressive JPEG: libjpeg holds every coefficient of the image while
    // it decodes one (about two bytes a sample), for each handle on the file.
    const std::string progressive = (folder / "progressive.jpg").string();
    const bool progressiveWritten = TranslateSource(
        map, progressive, {"-of", "JPEG", "-co", "QUALITY=85", "-co", "PROGRESSIVE=ON"});
    std::error_code ec;
    fs::remove(map, ec);
    const SplitRun js = RunSplit(file, folder);
    const EncodeRun je = RunEncode(file);
    const ChildRun reads = RunChildProcess({"/proc/self/exe", "--reads-child", file});
    double headCpu = 0, tailCpu = 0;
    int passes = 0;
    long long tailTiles = 0;
    const bool readsOk = reads.exitedWell && std::sscanf(reads.out.c_str(), "%lf %d %lld %lf",
                                                         &headCpu, &passes, &tailTiles,
                                                         &tailCpu) == 4;
    if (!js.ok || !je.ok || !readsOk) {
        std::printf("(d) the baseline JPEG's runs failed\n");
        return 1;
    }
    std::printf("(d) baseline JPEG, quality 85 (%.1f MB):\n", fs::file_size(file, ec) / 1e6);
    PrintSplit("split", js);
    std::printf("  first tile stored after %.2f s (CPU %.2f s)\n", js.first, js.firstCpu);
    const double decode = headCpu + tailCpu;
    std::printf("  its reads alone: CPU %.2f s (%d one-pass reads of the image or a DCT scale "
                "%.2f s, %lld tiles read on their own %.2f s) = %.0f %% of the job's CPU\n",
                decode, passes, headCpu, tailTiles, tailCpu, 100 * decode / js.cpu);
    std::printf("  its encoding alone: CPU %.2f s = %.0f %% of the job's CPU; the rest (pick, "
                "hand-offs, storing, check): %.2f s = %.0f %%\n",
                je.cpu, 100 * je.cpu / js.cpu, js.cpu - decode - je.cpu,
                100 * (js.cpu - decode - je.cpu) / js.cpu);
    if (vips) {
        const DzsaveRun d = RunDzsave(file, folder);
        if (d.ok) {
            PrintDzsave(d);
            std::printf("  split / dzsave: %.2f x tiles per s, %.2f x tiles per CPU s\n",
                        (js.tiles / js.seconds) / (d.tiles / d.seconds),
                        (js.tiles / js.cpu) / (d.tiles / d.cpuSeconds));
        }
    }
    if (progressiveWritten) {
        fs::remove(file, ec);
        const SplitRun p = RunSplit(progressive, folder);
        if (p.ok) {
            std::printf("(e) progressive JPEG, quality 85 (%.1f MB):\n",
                        fs::file_size(progressive, ec) / 1e6);
            PrintSplit("split", p);
            std::printf("  first tile stored after %.2f s (CPU %.2f s)\n", p.first, p.firstCpu);
        } else {
            std::printf("(e) progressive JPEG: the split failed\n");
        }
    }
    return 0;
}
