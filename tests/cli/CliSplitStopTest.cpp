// A stop (SIGTERM) at any moment of a split of a very large image ends the process soon,
// with a package the next run continues and no tile files left waiting.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "cli/CliSplitFixture.h"
#include "platform/FileSystem.h"

namespace {
// 200000 x 200000 pixels of three bands, none written: a few MB on the disk, hundreds of
// thousands of tiles, bands of the one-pass route far apart.
bool MakeSparseImage(const std::string& path) {
    GDALAllRegister();
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (gtiff == nullptr) return false;
    const char* const options[] = {"TILED=YES", "SPARSE_OK=TRUE", "BIGTIFF=YES", nullptr};
    GDALDatasetUniquePtr made(gtiff->Create(path.c_str(), 200000, 200000, 3, GDT_Byte,
                                            const_cast<char**>(options)));
    if (!made) return false;
    double gt[6] = {500000, 0.5, 0, 4000000, 0, -0.5};
    return made->SetGeoTransform(gt) == CE_None;
}

// Tiles stored in the package so far (its index holds 16 bytes a tile).
uint64_t StoredTiles(const std::string& dir) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(dir + "/地图.sko", ec);
    return ec ? 0 : size / 16;
}

bool WaitFor(const std::function<bool()>& ready, int seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::string PendingFiles(const std::string& dir) {
    std::string names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind("pending_level", 0) == 0)
            names += e.path().filename().string() + " ";
    return names;
}

// Sends SIGTERM and returns the exit status; *seconds: how long the process took to end.
int StopAndWait(pid_t pid, double* seconds) {
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    const int status = WaitExit(pid);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    return status;
}
}  // namespace

TEST(CliSplitStop, AStopAtAnyMomentEndsTheJobAndLeavesItResumable) {
    TempDir temp;
    const std::string image = temp.File("地图.tif");
    const std::string folder = temp.File("out");
    const std::string dir = folder + "/地图";
    ASSERT_TRUE(MakeSparseImage(image));
    CreateOneDirectory(folder);
    struct Moment {
        const char* name;
        std::function<bool()> reached;
        bool nextTileSoon;
    };
    // The first band of the one-pass route is 256 tiles wide: its last tile stored, the job
    // waits for the next band, which is being read with its tiles held in files.
    const Moment moments[] = {
        {"as the job starts", [&] { return PathExists(dir + "/地图.xml"); }, true},
        {"after the first tile", [&] { return StoredTiles(dir) >= 1; }, true},
        {"waiting for the next band", [&] { return StoredTiles(dir) >= 256; }, false},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        std::filesystem::remove_all(dir);
        const pid_t pid = Spawn({"split", image, folder, "--recut", "--quiet"});
        ASSERT_GT(pid, 0);
        const bool reached = WaitFor(m.reached);
        if (std::string(m.name) == "waiting for the next band")
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double seconds = 0;
        const int status = StopAndWait(pid, &seconds);
        ASSERT_TRUE(reached);
        EXPECT_EQ(status, 130);
        // A generous bound on a loaded machine: the job ends rather than running on.
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(PendingFiles(dir), "");
        const uint64_t stored = StoredTiles(dir);

        // The next run continues the package (the tile after the last one, when it comes
        // soon: the next band's first is made after the whole band has been read), and stops
        // in turn at the position it reached.
        const std::string err = temp.File("continue.err");
        const pid_t next = Spawn({"split", image, folder, "--continue", "--quiet"}, "", err);
        ASSERT_GT(next, 0);
        const bool more =
            WaitFor([&] { return StoredTiles(dir) > stored; }, m.nextTileSoon ? 60 : 3);
        const int nextStatus = StopAndWait(next, &seconds);
        if (m.nextTileSoon) {
            EXPECT_TRUE(more) << "stored before: " << stored;
        }
        EXPECT_EQ(nextStatus, 130) << ReadFileBytes(err);
        EXPECT_NE(ReadFileBytes(err).find("stopped after level 0, row 0, column"),
                  std::string::npos)
            << ReadFileBytes(err);
        EXPECT_GE(StoredTiles(dir), stored);
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(PendingFiles(dir), "");
    }
}
