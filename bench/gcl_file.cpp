// Times writing and reading a correction file with many control points, including the
// load-time fit, and reading a large file without line ends.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "georef/CorrectModel.h"
#include "platform/FileObject.h"

namespace {
// Seconds since the given steady-clock time point, as a fraction; the steady clock cannot jump
// back when the wall clock is changed.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
}  // namespace

int main() {
    // Every size writes and reads the same path in one folder under the system temporary
    // directory, so each run replaces the previous file.
    const std::string folder =
        (std::filesystem::temp_directory_path() / "tessaril-bench-gcl").string();
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/bench.tif.GCL";

    for (int count : {1000, 100000, 1000000}) {
        CMapImageCorrect m;
        m.pixelWidth = 40000;
        m.pixelHeight = 30000;
        m.Reset();
        m.gclPath = path;
        m.correctType = CorrectTypeControlPoint;
        for (int i = 0; i < count; ++i) {
            ImageCorrectPoint p;
            p.name = "P" + std::to_string(i);
            // The points stay inside the 40000 x 30000 image. For example, i = 5000 gives pixel
            // (5000, 35000 % 30000 = 5000) and measured (3997500, 502500, 0).
            p.pixelX = i % 40000;
            p.pixelY = (i * 7) % 30000;
            p.measured = Coordinate{4000000.0 - p.pixelY * 0.5, 500000.0 + p.pixelX * 0.5, 0};
            m.points.push_back(p);
        }
        auto t = std::chrono::steady_clock::now();
        m.WriteGcl();
        const double write = Seconds(t);
        // A fresh object with only the path set, so the read cannot reuse the points held by m.
        CMapImageCorrect r;
        r.gclPath = path;
        t = std::chrono::steady_clock::now();
        r.ReadGcl();
        const double read = Seconds(t);
        std::printf("%8d points: file %9.1f KiB, write %.3f s, read with fit %.3f s\n", count,
                    std::filesystem::file_size(path) / 1024.0, write, read);
    }

    // 64 MiB without any line end: scanned and ignored.
    {
        // The block ends f before ReadGcl opens the same path. The 64 writes of 1 MiB replace the
        // control-point file with 64 MiB of '7' characters.
        CFileObject f;
        f.Open(path, CFileObject::modeCreate | CFileObject::modeWrite);
        const std::string piece(1 << 20, '7');
        for (int i = 0; i < 64; ++i) f.Write(piece.data(), static_cast<uint32_t>(piece.size()));
    }
    CMapImageCorrect r;
    r.gclPath = path;
    const auto t = std::chrono::steady_clock::now();
    r.ReadGcl();
    std::printf("64 MiB without line ends: read %.3f s\n", Seconds(t));
    // Removes the folder with the last file in it.
    std::filesystem::remove_all(folder);
    return 0;
}
