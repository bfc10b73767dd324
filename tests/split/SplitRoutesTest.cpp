// The parallel route of the split export against the single-threaded one: the same package
// (level, index, pack, configuration and GCP files) byte for byte and the same messages, on
// images of one, three and four bands with edge tiles, with and without black-background
// removal, divided into parts, in folder mode, and when stopped and continued.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "split/SplitJobFixture.h"

namespace {
// Black blocks, dark pixels with some zero channels, and a smooth picture elsewhere.
uint8_t WithBlack(int x, int y, int b) {
    if ((x / 60 + y / 45) % 4 == 0) return 0;
    if ((x + y) % 7 == 0 && b == 1) return 0;
    return SmoothPixel(x, y, b);
}

// A bi-level picture of 0 and 1, so that tiles end in runs of ones.
uint8_t BiLevel(int x, int y, int) { return ((x / 9 + y / 13) % 3) != 0 ? 1 : 0; }

struct RouteRun {
    SplitOutcome outcome;
    Files files;
    std::vector<std::string> messages;  // what the window heard, paths relative to the folder
};

std::string Describe(const SentMessage& m, const std::string& folder) {
    std::string s = std::to_string(m.message) + "/" + std::to_string(m.lParam);
    if (m.message == WM_SPLIT_PROGRESS && m.lParam == kProgressTile) {
        std::string file = m.progress.fileName;
        if (file.compare(0, folder.size(), folder) == 0) file = file.substr(folder.size());
        s += " " + std::to_string(m.progress.levelCount) + " " +
             std::to_string(m.progress.levelNumber) + " " +
             std::to_string(m.progress.tilesInLevel) + " " + std::to_string(m.progress.tileNumber) +
             " " + file;
    }
    if (m.message == kBmSetCheck) s += " " + std::to_string(m.wParam);
    return s;
}

// Runs a job on the fixture with one route and collects what it left and said.
RouteRun RunRoute(SplitJobFixture& job, bool singleThreaded, std::vector<MbResult> answers = {}) {
    job.image.splitSingleThreaded = singleThreaded;
    RouteRun r;
    r.outcome = job.Run(std::move(answers));
    r.files = PackageFiles(job.Dir());
    for (const SentMessage& m : job.window.sent)
        r.messages.push_back(Describe(m, job.outputFolder));
    return r;
}

struct JobCase {
    const char* what;
    ImageRecipe recipe;
    int deleteBlack;
    uint64_t partSize;
};

std::vector<JobCase> JobCases() {
    return {
        {"three bands, edge tiles", MakeRecipe(700, 530, 3, SmoothPixel), 0, 2097152000ULL},
        {"three bands, black kept", MakeRecipe(610, 300, 3, WithBlack), 0, 2097152000ULL},
        {"three bands, black removed", MakeRecipe(610, 300, 3, WithBlack), 1, 2097152000ULL},
        {"one band, runs of ones", MakeRecipe(530, 270, 1, BiLevel), 1, 2097152000ULL},
        {"four bands", MakeRecipe(520, 300, 4, WithBlack), 1, 2097152000ULL},
        {"pack in parts", MakeRecipe(700, 530, 3, WithBlack), 0, 30000},
        {"one tile", MakeRecipe(200, 100, 3, SmoothPixel), 0, 2097152000ULL},
    };
}

void Prepare(SplitJobFixture& job, const JobCase& s) {
    job.image.deleteBlackBG = s.deleteBlack;
    job.image.partSize = s.partSize;
}
}  // namespace

TEST(SplitRoutes, SamePackageAndMessages) {
    for (const JobCase& s : JobCases()) {
        SCOPED_TRACE(s.what);
        SplitJobFixture serialJob(s.recipe), parallelJob(s.recipe);
        Prepare(serialJob, s);
        Prepare(parallelJob, s);
        const RouteRun serial = RunRoute(serialJob, true);
        const RouteRun parallel = RunRoute(parallelJob, false);
        ASSERT_EQ(serial.outcome.end, SplitEnd::Complete) << serial.outcome.reason;
        ASSERT_EQ(parallel.outcome.end, SplitEnd::Complete) << parallel.outcome.reason;
        EXPECT_FALSE(serial.files.empty());
        EXPECT_EQ(DifferentFiles(parallel.files, serial.files), "");
        EXPECT_EQ(parallel.messages, serial.messages);
    }
}

TEST(SplitRoutes, SameFolderTree) {
    const JobCase s{"folder mode", MakeRecipe(610, 300, 3, WithBlack), 1, 2097152000ULL};
    SplitJobFixture serialJob(s.recipe), parallelJob(s.recipe);
    for (SplitJobFixture* job : {&serialJob, &parallelJob}) {
        Prepare(*job, s);
        ASSERT_TRUE(CreateOneDirectory(job->Dir()));
        ASSERT_TRUE(CreateOneDirectory(job->Base() + ".sko"));  // no package: folder mode
    }
    const RouteRun serial = RunRoute(serialJob, true);
    const RouteRun parallel = RunRoute(parallelJob, false);
    ASSERT_TRUE(serial.outcome.folderMode);
    ASSERT_TRUE(parallel.outcome.folderMode);
    EXPECT_GT(serial.files.count("0/Sub1/1x2.jpg"), 0u);
    EXPECT_EQ(DifferentFiles(parallel.files, serial.files), "");
    EXPECT_EQ(parallel.messages, serial.messages);
}

// Stopped after a number of tiles: the package holds exactly those tiles (what the workers
// made beyond them is dropped) and its configuration names the last of them; continued, it
// becomes the package of one uninterrupted single-threaded run.
TEST(SplitRoutes, StoppedAndContinued) {
    const JobCase s{"parts", MakeRecipe(700, 530, 3, WithBlack), 1, 30000};
    SplitJobFixture reference(s.recipe);
    Prepare(reference, s);
    const RouteRun whole = RunRoute(reference, true);
    ASSERT_EQ(whole.outcome.end, SplitEnd::Complete);
    // Level 0 has 3 x 3 tiles: stop on the first, at the end of level 0, inside level 1.
    for (int stopAfter : {1, 9, 11}) {
        SCOPED_TRACE(stopAfter);
        SplitJobFixture serialJob(s.recipe), parallelJob(s.recipe);
        for (SplitJobFixture* job : {&serialJob, &parallelJob}) {
            Prepare(*job, s);
            job->StopAfter(stopAfter);
        }
        const RouteRun serial = RunRoute(serialJob, true);
        const RouteRun parallel = RunRoute(parallelJob, false);
        ASSERT_EQ(parallel.outcome.end, SplitEnd::Stopped);
        EXPECT_EQ(DifferentFiles(parallel.files, serial.files), "");
        EXPECT_EQ(parallel.messages, serial.messages);
        EXPECT_EQ(parallel.files.at("map.sko").size(), 16u * stopAfter);

        parallelJob.window.onTile = nullptr;
        const RouteRun continued = RunRoute(parallelJob, false, {MbResult::Yes});
        ASSERT_EQ(continued.outcome.end, SplitEnd::Complete) << continued.outcome.reason;
        EXPECT_EQ(DifferentFiles(continued.files, whole.files), "");
    }
}

// When the image's file can no longer be opened a second time (here it was removed after the
// image was opened), the parallel route reads through the image's own dataset instead.
TEST(SplitRoutes, ReadsThroughTheImageWhenItsFileCannotBeOpenedAgain) {
    const JobCase s{"file gone", MakeRecipe(700, 530, 3, WithBlack), 1, 2097152000ULL};
    SplitJobFixture serialJob(s.recipe), parallelJob(s.recipe);
    for (SplitJobFixture* job : {&serialJob, &parallelJob}) {
        Prepare(*job, s);
        ASSERT_TRUE(DeleteFilePath(job->sourcePath));
    }
    const RouteRun serial = RunRoute(serialJob, true);
    const RouteRun parallel = RunRoute(parallelJob, false);
    ASSERT_EQ(parallel.outcome.end, SplitEnd::Complete) << parallel.outcome.reason;
    EXPECT_EQ(DifferentFiles(parallel.files, serial.files), "");
}
