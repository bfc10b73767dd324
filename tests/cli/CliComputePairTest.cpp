// The compute command as separate processes: one compute per image at a time, the turned
// image and its correction file kept a pair (or a broken pair named as such) whenever a
// process is killed, and what a killed compute left removed by the next job on the image.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "cli/CliSplitFixture.h"
#include "cli/CliTestSupport.h"
#include "platform/FileSystem.h"
#include "support/TestImages.h"

namespace {
// A georeferenced source with control points (they turn it by a few degrees).
std::string MakeSource(const std::string& folder, int w, int h) {
    const std::string image = folder + "/map.tif";
    ImageRecipe recipe = MakeRecipe(w, h, 3);
    EXPECT_TRUE(WriteTestImage(image, "GTiff", recipe));
    EXPECT_TRUE(WriteFileBytes(image + ".GCL", kCliControlPoints));
    return image;
}

// Waits (a bounded while) until path exists or the process has ended.
bool WaitForFile(const std::string& path, pid_t pid) {
    for (int i = 0; i < 240000; ++i) {
        if (PathExists(path)) return true;
        siginfo_t info{};  // ended? (left for WaitExit to collect)
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return PathExists(path);
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return false;
}

// Ends the process within a bounded while: left to finish, then killed.
void EndWithin(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    WaitExit(pid);
}

// What `info` says of the turned image: the raster's size and the model's, and whether the
// pair was said to be broken.
struct PairSeen {
    bool opened = false;
    bool saidBroken = false;
    std::string rasterSize, modelSize, text;
};
PairSeen SeePair(const std::string& turned) {
    PairSeen s;
    const CliResult r = RunCli("--lang en info " + ShellQuote(turned));
    s.opened = r.status == 0;
    s.saidBroken = r.err.find("do not belong together") != std::string::npos;
    auto value = [&](const char* key) {
        const size_t at = r.out.find(key);
        return at == std::string::npos
                   ? std::string()
                   : r.out.substr(at + std::strlen(key),
                                  r.out.find_first_of(",\n", at) - at - std::strlen(key));
    };
    s.rasterSize = value("size: ");
    s.modelSize = value("model pixel size: ");
    s.text = r.out + r.err;
    return s;
}

// Either the pair belongs together (the model has the image's size) or info says it does not.
void ExpectPairOrWarning(const std::string& turned) {
    if (!PathExists(turned)) return;
    const PairSeen s = SeePair(turned);
    ASSERT_TRUE(s.opened) << s.text;
    EXPECT_TRUE(s.saidBroken || s.rasterSize == s.modelSize) << s.text;
}
}  // namespace

// A second compute of an image that is being computed is refused at once, naming the image;
// the first one's turned image is complete.
TEST(CliComputePair, OneComputePerImage) {
    TempDir dir;
    const std::string image = MakeSource(dir.path(), 2400, 2000);
    const std::string partial = dir.File("Rotate_map.partial.tif");
    const pid_t first = Spawn({"compute", image});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForFile(partial, first)) << "the first compute never began its image";
    // Held still while it writes its image, so that the second surely meets it.
    kill(first, SIGSTOP);
    const bool firstRuns = PathExists(partial);
    const CliResult second = RunCli("--lang en compute " + ShellQuote(image));
    kill(first, SIGCONT);
    EXPECT_EQ(WaitExit(first), 0);
    if (!firstRuns) GTEST_SKIP() << "the first compute ended before it could be held";
    EXPECT_EQ(second.status, 1) << second.out;
    EXPECT_NE(second.err.find("Another compute job is turning the image " + image),
              std::string::npos)
        << second.err;
    const PairSeen s = SeePair(dir.File("Rotate_map.tif"));
    EXPECT_FALSE(s.saidBroken) << s.text;
    EXPECT_EQ(s.rasterSize, s.modelSize) << s.text;
}

// Killed at any moment, a compute leaves a pair that belongs together or one that info names
// as broken; an old turned image of another size never passes silently with the new image.
TEST(CliComputePair, KilledComputesNeverLeaveASilentMismatch) {
    TempDir dir;
    const std::string image = MakeSource(dir.path(), 1600, 1200);
    const std::string turned = dir.File("Rotate_map.tif");
    const std::string oldGcl = "PIXELSIZE:10, 10,\r\nCORRECTTYPE:NULL\r\n";
    auto plantOldPair = [&] {
        ASSERT_TRUE(WriteTestImage(turned, "GTiff", MakeRecipe(10, 10, 3)));
        ASSERT_TRUE(WriteFileBytes(turned + ".GCL", oldGcl));
    };

    // The correction file's temporary name is a FIFO: opening it for writing would wait for a
    // reader, holding the process exactly between the image and its correction file.
    plantOldPair();
    ASSERT_EQ(::mkfifo((turned + ".GCL.tmp~").c_str(), 0666), 0);
    pid_t pid = Spawn({"compute", image});
    ASSERT_GT(pid, 0);
    EndWithin(pid, 90);
    ExpectPairOrWarning(turned);

    // The correction file cannot be written at all after the image was (its name is taken
    // by a folder): the new image stands beside a correction file not its own.
    ::unlink((turned + ".GCL.tmp~").c_str());
    ::unlink((turned + ".GCL").c_str());
    ASSERT_TRUE(CreateOneDirectory(turned + ".GCL"));
    const CliResult r = RunCli("--lang en compute " + ShellQuote(image));
    EXPECT_EQ(r.status, 1);
    const PairSeen broken = SeePair(turned);
    EXPECT_TRUE(broken.saidBroken) << broken.text;
    // Neither a split nor another compute goes on with such a pair.
    TempDir out;
    for (const std::string& args : {"compute " + ShellQuote(turned),
                                    "split " + ShellQuote(turned) + " " + ShellQuote(out.path())}) {
        const CliResult refused = RunCli("--lang en " + args);
        EXPECT_EQ(refused.status, 1) << args;
        EXPECT_NE(refused.err.find("do not belong together"), std::string::npos) << refused.err;
    }
    ::rmdir((turned + ".GCL").c_str());

    // Kills at moments spread over a run: before, while and after the image is written.
    const auto start = std::chrono::steady_clock::now();
    plantOldPair();
    ASSERT_EQ(RunCli("compute " + ShellQuote(image)).status, 0);
    const double runMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ExpectPairOrWarning(turned);
    EXPECT_FALSE(SeePair(turned).saidBroken);
    for (const double share : {0.1, 0.3, 0.5, 0.7, 0.8, 0.9, 0.95, 1.0}) {
        SCOPED_TRACE(share);
        plantOldPair();
        pid = Spawn({"compute", image});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<int64_t>(runMs * share * 1000)));
        kill(pid, SIGKILL);
        WaitExit(pid);
        ExpectPairOrWarning(turned);
    }
}

// What a killed compute left (its partial turned image) goes when the next job on the image
// starts, whichever job that is.
TEST(CliComputePair, LeftoversOfAKilledComputeGoWithTheNextJob) {
    for (const char* next : {"split", "compute"}) {
        SCOPED_TRACE(next);
        TempDir dir;
        const std::string image = dir.File("map.tif");
        const ImageRecipe recipe =
            Georeferenced(MakeRecipe(2400, 2000, 3), {500000, 0.5, 0, 4000000, 0, -0.5});
        ASSERT_TRUE(WriteTestImage(image, "GTiff", recipe));
        ASSERT_TRUE(WriteFileBytes(image + ".GCL", kCliControlPoints));
        const std::string partial = dir.File("Rotate_map.partial.tif");
        const pid_t pid = Spawn({"compute", image});
        ASSERT_GT(pid, 0);
        const bool seen = WaitForFile(partial, pid);
        kill(pid, SIGKILL);
        WaitExit(pid);
        if (!seen || !PathExists(partial)) GTEST_SKIP() << "the compute ended before its kill";
        CreateOneDirectory(dir.File("out"));
        const std::string args = std::string(next) == "split" ? "split " + ShellQuote(image) + " " +
                                                                    ShellQuote(dir.File("out"))
                                                              : "compute " + ShellQuote(image);
        const CliResult r = RunCli("--lang en " + args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(PathExists(partial));
    }
}
