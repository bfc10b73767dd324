// Serves a split package of a generated 3000 x 2000 three-band GeoTIFF (the sample map) with
// the preview server and lets 8 clients fetch its tiles at once, each over one kept-alive
// connection, walking all tiles from its own starting point; prints tiles per second, bytes
// per second and the CPU seconds of the whole process (server and clients together), with
// the load average. Then the same with the browser's revalidation (If-None-Match, 304).
// Usage: bench_serve [FOLDER] [SECONDS per run] (default: a fresh temporary folder, 5 s).
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFolder.h"
#include "raster/LargeImage.h"
#include "serve/PackageServer.h"
#include "split/package/PackageReader.h"
#include "split/SplitWorker.h"

namespace {
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string LoadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}
}  // namespace

int main(int argc, char** argv) {
    CLargeImage image;  // registers the drivers
    const BenchFolder bench(argc > 1 ? argv[1] : nullptr);
    if (!bench.Ok()) return 1;
    const double runSeconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 5.0;
    const std::string source = (bench.Path() / "serve_source.tif").string();
    double makeSeconds = 0;
    if (!WriteBenchSource(source, 3000, 2000, &makeSeconds) || !image.Open(source)) return 1;
    image.outputFolder = bench.Path().string();
    if (RunSplitJob(image).end != SplitEnd::Complete) return 1;
    const std::string dir = (bench.Path() / "serve_source").string();
    const LoadedPackage p = LoadPackage(dir);
    std::vector<std::string> paths;
    for (int64_t n = 0; n < p.TilesInLevels(); ++n) {
        int32_t l, i, j;
        if (p.TilePosition(n, &l, &i, &j))
            paths.push_back("/tiles/" + std::to_string(l) + "/" + std::to_string(i) + "/" +
                            std::to_string(j) + ".jpg");
    }
    std::printf("package: 3000 x 2000 x 3 sample map, %zu tiles, %lld pack bytes\n", paths.size(),
                static_cast<long long>(p.PackBytes()));

    PackageServer server(dir);
    std::string why;
    if (!server.Bind("127.0.0.1", 0, &why) || !server.Start()) {
        std::fprintf(stderr, "cannot serve: %s\n", why.c_str());
        return 1;
    }
    constexpr int kClients = 8;
    for (const bool revalidate : {false, true}) {
        std::atomic<long long> tiles{0}, bytes{0}, failures{0};
        std::atomic<bool> stop{false};
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", server.Port());
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                std::vector<std::string> tags(paths.size());
                for (size_t k = size_t(c) * 13; !stop; ++k) {
                    const size_t n = k % paths.size();
                    httplib::Headers headers;
                    if (revalidate && !tags[n].empty()) headers = {{"If-None-Match", tags[n]}};
                    const auto res = client.Get(paths[n], headers);
                    if (!res || (res->status != 200 && res->status != 304)) {
                        ++failures;
                        continue;
                    }
                    tags[n] = res->get_header_value("ETag");
                    ++tiles;
                    bytes += static_cast<long long>(res->body.size());
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(runSeconds));
        stop = true;
        for (std::thread& t : clients) t.join();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = CpuSeconds() - cpu0;
        std::printf(
            "%d clients, %s: %lld tiles in %.2f s wall, %.0f tiles/s, %.1f MB/s, "
            "%lld failures; CPU %.2f s (server and clients); load %s\n",
            kClients, revalidate ? "revalidating (304)" : "full tiles", tiles.load(), wall,
            tiles / wall, bytes / wall / 1e6, failures.load(), cpu, LoadAverage().c_str());
    }
    server.Stop();
    return 0;
}
