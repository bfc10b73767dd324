#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliSplitFixture.h"
#include "cli/CliTestSupport.h"
#include "platform/FileSystem.h"
#include "raster/LargeImage.h"
#include "split/SplitJobFixture.h"
#include "support/TestImages.h"

TEST(CliSplit, AnswersAndExitStatus) {
    CliSplitFixture f(600, 300);
    CliResult r = f.Split("");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("File export completed!"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("package: " + f.Dir() + " (10 tiles)"), std::string::npos) << r.out;
    // One line per finished level, named from 0 as verify and extract name them: the full
    // size first (3 x 2 tiles), the last one numbered levels - 1.
    EXPECT_NE(r.out.find("level 0/2, tile 6/6"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("level 2/2, tile 2/2"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("level 3/"), std::string::npos) << r.out;
    EXPECT_TRUE(PathExists(f.Dir() + "/地图.GCP"));

    struct Case {
        const char* what;
        std::string options;
        bool stoppedFirst;  // the package is left unfinished before the run
        int status;
        const char* says;
    } cases[] = {
        {"complete, no answer given and no terminal", "", false, 0,
         "Re-cut?\n(standard input is not a terminal: answering No"},
        {"complete, --continue keeps it", "--continue", false, 0, "-> No"},
        {"complete, --recut", "--recut", false, 0, "-> Yes"},
        {"unfinished, no answer given", "", true, 1, "answering Cancel"},
        {"unfinished, --cancel", "--cancel", true, 1, "cancelled"},
        {"unfinished, --recut", "--recut", true, 0, "-> No"},
        {"unfinished, --continue", "--continue", true, 0, "-> Yes"},
    };
    for (const Case& c : cases) {
        if (c.stoppedFirst) {
            // A run killed after its fresh configuration was written.
            ASSERT_EQ(f.Split("--recut").status, 0);
            WriteFileBytes(f.Dir() + "/地图.xml", "<Vornal_Tessaril><FinishStatus>");
        }
        r = f.Split(c.options);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << c.what << "\n" << r.err;
    }
}

TEST(CliSplit, BadArgumentsAndInputs) {
    CliSplitFixture f(300, 200);
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"split", 2, "usage"},
        {"split " + ShellQuote(f.image), 2, "usage"},
        {"split " + ShellQuote(f.image) + " " + ShellQuote(f.folder) + " --continue --recut", 2,
         "usage"},
        {"split " + ShellQuote(f.image) + " " + ShellQuote(f.folder) + " --part-size 1k", 2,
         "usage"},
        {"split " + ShellQuote(f.image) + " " + ShellQuote(f.folder) + " --fast", 2, "usage"},
        {"split " + ShellQuote(f.image) + " " + ShellQuote(f.image + "/nowhere"), 1,
         "The path is invalid,please reset!"},
        {"split " + ShellQuote(f.temp.File("missing.tif")) + " " + ShellQuote(f.folder), 1,
         "no such file"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli("--lang en " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
    EXPECT_FALSE(PathExists(f.folder + "/地图"));
}

TEST(CliSplit, CtrlCStopsResumably) {
    CliSplitFixture f;
    const std::string options = "--part-size 150000";
    const Files expect = f.Reference(options);
    const pid_t pid = Spawn({"split", f.image, f.folder, "--part-size", "150000"});
    ASSERT_GT(pid, 0);
    const bool started = WaitForFirstTile(f.Dir());
    kill(pid, started ? SIGINT : SIGKILL);
    ASSERT_TRUE(started) << "no tile was stored within the wait";
    EXPECT_EQ(WaitExit(pid), 130);
    const std::string xml = ReadFileBytes(f.Dir() + "/地图.xml");
    EXPECT_NE(xml.find("<SpliteResult>0<"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("First=\"-1\""), std::string::npos) << "the stop records its tile";
    const CliResult r = f.Split("--continue " + options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(DifferentFiles(PackageFiles(f.Dir()), expect), "");
}

// Killed at random moments, and continued each time: the package ends byte for byte as one
// uninterrupted run of the single-threaded route makes it, across part switches and
// configuration saves. Most kills come a
// random number of tiles into a round (watching the index file grow, so that a busy machine
// cannot make them all miss the work); some come at once, while the run starts up.
TEST(CliSplit, KilledAtRandomAndContinued) {
    // Level 0 of 152 tiles: the reduced levels, made while level 0 is read, are stored in a
    // moment after it, so the kills that find the job at work come in level 0.
    CliSplitFixture f(2000, 4800);
    const Files expect = f.SingleThreadedReference(150000, 30);
    EXPECT_EQ(DifferentFiles(f.Reference("--part-size 150000 --save-interval 30"), expect), "");
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> tiles(1, 30), startupMs(0, 40), kind(0, 3);
    const std::string index = f.Dir() + "/地图.sko";
    int killedWorking = 0;
    for (int round = 0; round < 10; ++round) {
        std::error_code ec;
        const auto before = std::filesystem::file_size(index, ec);
        const uint64_t target = (ec ? 0 : before) + 16 * static_cast<uint64_t>(tiles(random));
        const bool atStartUp = kind(random) == 0;
        const pid_t pid = Spawn({"split", f.image, f.folder, "--continue", "--part-size", "150000",
                                 "--save-interval", "30"});
        ASSERT_GT(pid, 0);
        int raw = 0;
        bool ended = false;
        if (atStartUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(startupMs(random)));
        } else {
            for (int waited = 0; waited < 10000 && !ended; ++waited) {
                const auto size = std::filesystem::file_size(index, ec);
                if (!ec && size >= target) break;
                ended = waitpid(pid, &raw, WNOHANG) == pid;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
        }
        const bool killed = WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(raw) && WEXITSTATUS(raw) == 0)) << "round " << round;
        killedWorking += killed && !atStartUp;
    }
    EXPECT_GT(killedWorking, 2);
    const CliResult r = f.Split("--continue --part-size 150000 --save-interval 30");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(DifferentFiles(PackageFiles(f.Dir()), expect), "");
}

// A full disk (here a file size limit) ends the job with the reason; once there is room
// again, continuing gives the package an uninterrupted run makes.
TEST(CliSplit, FullDiskFailsClearlyAndResumes) {
    CliSplitFixture f;
    const Files expect = f.Reference("--save-interval 20");
    // The pack fills at 100 KiB, early in the first level, and at 400 KiB.
    for (int limitKiB : {100, 400}) {
        const std::string cmd = "bash -c " +
                                ShellQuote("trap '' XFSZ; ulimit -f " + std::to_string(limitKiB) +
                                           "; exec \"$0\" \"$@\"") +
                                " " + TESSARIL_CLI_PATH + " --lang en split " +
                                ShellQuote(f.image) + " " + ShellQuote(f.folder) +
                                " --continue --save-interval 20 </dev/null >/dev/null 2>" +
                                ShellQuote(f.temp.File("err"));
        const int raw = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << limitKiB;
        const std::string err = ReadFileBytes(f.temp.File("err"));
        // Tiles are encoded in memory, so the first write that meets the limit is the pack's.
        EXPECT_NE(err.find("is the disk full?"), std::string::npos) << err;
    }
    const CliResult r = f.Split("--continue --save-interval 20");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(DifferentFiles(PackageFiles(f.Dir()), expect), "");
}

TEST(CliSplit, RefusesAnImageWithoutGeoreferencing) {
    // The desktop disables Export for such an image; the command line refuses it too.
    TempDir temp;
    const std::string image = temp.File("photo.jpg");
    ASSERT_TRUE(WriteTestImage(image, "JPEG", MakeRecipe(300, 200, 3)));
    CreateOneDirectory(temp.File("out"));
    const CliResult r =
        RunCli("split " + ShellQuote(image) + " " + ShellQuote(temp.File("out")) + " --recut");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not georeferenced"), std::string::npos) << r.err;
    EXPECT_FALSE(PathExists(temp.File("out/photo"))) << "nothing is written";
}
