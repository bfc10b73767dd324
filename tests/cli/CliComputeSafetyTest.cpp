// The compute command as a separate process: killed while it writes the turned image, and
// writing into a file system that is nearly or completely full.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliSplitFixture.h"
#include "cli/CliTestSupport.h"
#include "platform/FileSystem.h"
#include "support/SmallFileSystem.h"
#include "support/TestImages.h"

namespace {

struct Turned {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    bool operator==(const Turned& o) const {
        return pixels == o.pixels && width == o.width && height == o.height;
    }
};

Turned ReadTurned(const std::string& path) {
    Turned t;
    t.pixels = ReadAllPixels(path, &t.width, &t.height);
    return t;
}

// An image with its control points in folder; returns its path.
std::string MakeSource(const std::string& folder, int w, int h) {
    const std::string image = folder + "/map.tif";
    EXPECT_TRUE(WriteTestImage(image, "GTiff", MakeRecipe(w, h, 3)));
    EXPECT_TRUE(WriteFileBytes(image + ".GCL", kCliControlPoints));
    return image;
}

pid_t SpawnCompute(const std::string& image) {
    return Spawn({"compute", image});  // Spawn adds the program and --lang en
}
}  // namespace

// Killed at several moments, before and while the turned image is written: the final name
// holds a complete image every time (the previous run's, equal to the new one), never a part.
TEST(CliComputeSafety, KilledWhileWritingLeavesACompleteImage) {
    TempDir dir;
    const std::string image = MakeSource(dir.path(), 2400, 2000);
    const std::string turned = dir.File("Rotate_map.tif");
    const std::string partial = dir.File("Rotate_map.partial.tif");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunCli("compute " + ShellQuote(image)).status, 0);
    const double runMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const Turned expect = ReadTurned(turned);
    ASSERT_FALSE(expect.pixels.empty());

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a run takes " + std::to_string(runMs) + " ms");
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    int killedWhileWriting = 0;
    const double fractions[] = {0.2, 0.35, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95};
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const pid_t pid = SpawnCompute(image);
        ASSERT_GT(pid, 0);
        if (round < 8) {
            // At a share of an uninterrupted run's time, whatever the run does then.
            const double ms = runMs * (fractions[round] + jitter(random));
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms * 1000)));
        } else {
            // While the new image is being written.
            for (int i = 0; i < 20000 && !PathExists(partial); ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        killedWhileWriting += PathExists(partial);
        kill(pid, SIGKILL);
        WaitExit(pid);
        EXPECT_TRUE(ReadTurned(turned) == expect) << "the final name holds a partial image";
    }
    EXPECT_GT(killedWhileWriting, 0);
    // The next run is not hindered by what a killed one left.
    ASSERT_EQ(RunCli("compute " + ShellQuote(image)).status, 0);
    EXPECT_TRUE(ReadTurned(turned) == expect);
    EXPECT_FALSE(PathExists(partial));
}

// A file system with too little room, and one with none: the compute ends with an error
// within seconds (a hang would end in the timeout), the previous turned image stays, and no
// partial file is left.
TEST(CliComputeSafety, FullFileSystemFailsPromptly) {
    SmallFileSystem fs(12u << 20);
    if (!fs.ok()) GTEST_SKIP() << fs.why();
    const std::string image = MakeSource(fs.path(), 1000, 800);
    ASSERT_EQ(RunCli("compute " + ShellQuote(image)).status, 0);
    const std::string turned = fs.File("Rotate_map.tif");
    const Turned expect = ReadTurned(turned);
    ASSERT_FALSE(expect.pixels.empty());

    for (const uint64_t leave : {uint64_t{1} << 20, uint64_t{0}}) {
        SCOPED_TRACE(leave ? "nearly full" : "completely full");
        ASSERT_TRUE(fs.FillLeaving(leave));
        // A hang (the TIFF library retrying a write without end) ends in the timeout.
        TempDir scratch;  // outside the full file system
        const std::string err = scratch.File("compute.err");
        const std::string cmd = "timeout 120 " + std::string(TESSARIL_CLI_PATH) +
                                " --lang en compute " + ShellQuote(image) +
                                " </dev/null >/dev/null 2>" + ShellQuote(err);
        const int raw = std::system(cmd.c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        const std::string text = ReadFileBytes(err);
        EXPECT_EQ(status, 1) << text;
        EXPECT_NE(text.find("the turned image was not written"), std::string::npos) << text;
        EXPECT_TRUE(ReadTurned(turned) == expect) << "the previous turned image is kept";
        EXPECT_FALSE(PathExists(fs.File("Rotate_map.partial.tif")));
        fs.Unfill();
    }
}
