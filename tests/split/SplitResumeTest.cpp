/*
 * Checks that a split job of one 700 x 600 three-band picture, stopped, killed or interrupted at
 * various points and then run again, ends with the same package files as one uninterrupted run
 * made by Reference. Each test runs a SplitJobFixture with a stop after a tile count, or alters
 * its configuration, level or GCP file to look like a killed run. It then runs the job again with
 * a scripted answer to the start question and compares PackageFiles. ReadSplitConfig gives a
 * status and a position (level, row, column), which ComputeSplitPlan(700, 600).SequenceNumber
 * turns into the zero-based index of the last stored tile.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/TextTable.h"
#include "split/package/SplitConfig.h"
#include "split/SplitJobFixture.h"
#include "split/package/SplitPlan.h"
#include "support/LanguageGuard.h"
#include "support/SmallFileSystem.h"

namespace {
// 700 x 600 pixels: levels of 3 x 3, 2 x 2 and 2 x 2 tiles, 17 in all.
ImageRecipe Picture() {
    // The third argument is the band count. The 100 columns on the left are zero in every band, so
    // black-background removal has something to act on. Elsewhere the smooth picture plus (x * y)
    // % 23 wraps within uint8_t.
    return MakeRecipe(700, 600, 3, [](int x, int y, int b) -> uint8_t {
        return x < 100 ? 0 : static_cast<uint8_t>(SmoothPixel(x, y, b) + (x * y) % 23);
    });
}
// 9 + 4 + 4 tiles, as in the comment above Picture; tile counts of stopped and continued runs are
// checked against it.
constexpr int kTiles = 17;
// Jobs that leave partSize untouched are compared against Reference(kDefaultPartSize), so this
// must match the fixture's own part size.
constexpr uint64_t kDefaultPartSize = 2097152000ULL;

// The package of one uninterrupted run.
Files Reference(uint64_t partSize, int32_t deleteBlack = 0) {
    SplitJobFixture job(Picture());
    job.image.partSize = partSize;
    job.image.deleteBlackBG = deleteBlack;
    // EXPECT rather than ASSERT, because this helper returns a value; a failed reference still
    // yields the files it left for comparison.
    EXPECT_EQ(job.Run().end, SplitEnd::Complete);
    return PackageFiles(job.Dir());
}

// Names followed by one space each, so a caller can search for a whole file name such as
// "map.part3.pack".
std::string Names(const Files& files) {
    std::string s;
    for (const auto& f : files) s += f.first + " ";
    return s;
}
}  // namespace

TEST(SplitResume, StopAndContinueGivesTheUninterruptedPackage) {
    // A part size of 0 and one of 30000 bytes; the second must split the reference pack into
    // several parts (checked next), so a continue has to carry on a pack that spans part files.
    for (uint64_t partSize : {uint64_t{0}, uint64_t{30000}}) {
        const Files expect = Reference(partSize);
        if (partSize) {
            ASSERT_NE(Names(expect).find("map.part3.pack"), std::string::npos);
        }
        // Stop points across the 9, 4 and 4 tiles: the first tile, inside level 0, the last of
        // level 0 (9), the first of level 1 (10), the last of level 1 (13), and the tile before
        // the very last (16).
        for (int stopAfter : {1, 4, 9, 10, 13, 16}) {
            const std::string what = "part size " + std::to_string(partSize) + ", stop after " +
                                     std::to_string(stopAfter);
            SplitJobFixture job(Picture());
            job.image.partSize = partSize;
            job.StopAfter(stopAfter);
            ASSERT_EQ(job.Run().end, SplitEnd::Stopped) << what;
            // The stopped run made exactly stopAfter tiles, and its final message still ends the
            // timing.
            EXPECT_EQ(job.window.tiles, stopAfter) << what;
            EXPECT_EQ(job.window.sent.back().lParam, kTimingEnd) << what;
            SplitConfigState s;
            // The stopped package is unfinished (status 0), and its position names the last stored
            // tile zero-based: stopAfter 10 is level 1, row 0, column 0, sequence number 9.
            ASSERT_EQ(ReadSplitConfig(job.image, &s), 1);
            EXPECT_EQ(s.status, 0) << what;
            EXPECT_EQ(ComputeSplitPlan(700, 600).SequenceNumber(s.first, s.second, s.third),
                      stopAfter - 1)
                << what;

            // Without the stop hook, the continued run goes on to the end.
            job.window.onTile = nullptr;
            // Yes answers the continue question, so the run resumes rather than re-cutting.
            const SplitOutcome o = job.Run({MbResult::Yes});
            ASSERT_EQ(o.end, SplitEnd::Complete) << what << ": " << o.reason;
            // Only the tiles after the stop are made again.
            EXPECT_EQ(job.window.tiles, kTiles - stopAfter) << what;
            // The first progress message of the continued run names the tile after the stop.
            for (const SentMessage& m : job.window.sent)
                if (m.message == WM_SPLIT_PROGRESS) {
                    const SplitPlan p = ComputeSplitPlan(700, 600);
                    // levelNumber is one-based. For stopAfter 9, the first message has levelNumber
                    // 2 and tileNumber 1, so TilesBefore(1) + 1 = 9 + 1 = 10.
                    const int32_t L = m.progress.levelNumber - 1;
                    EXPECT_EQ(p.TilesBefore(L) + m.progress.tileNumber, stopAfter + 1) << what;
                    break;
                }
            EXPECT_EQ(DifferentFiles(PackageFiles(job.Dir()), expect), "") << what;
        }
    }
}

// A continue cuts the level file back to the start of the recorded level's record and writes
// that record again when the level resumes. Killed in between, it leaves the record missing:
// the package can still be continued.
TEST(SplitResume, AContinueKilledBeforeItWroteTheLevelRecordAgainCanBeContinued) {
    const Files expect = Reference(kDefaultPartSize);
    const SplitPlan plan = ComputeSplitPlan(700, 600);
    for (int stopAfter : {4, 10}) {
        SplitJobFixture job(Picture());
        job.StopAfter(stopAfter);
        ASSERT_EQ(job.Run().end, SplitEnd::Stopped) << stopAfter;
        SplitConfigState s;
        ASSERT_EQ(ReadSplitConfig(job.image, &s), 1);
        // Each value takes 4 bytes. For stopAfter 4 the position is in level 0, so q = 4 keeps
        // only the level count. For stopAfter 10 the position is in level 1, and level 0 has 3
        // rows, so q = 4 + 4 * (2 + 3) = 24.
        size_t q = 4;  // the level count, then a record of 2 + rows values per level
        for (int32_t l = 0; l < s.first; ++l)
            q += 4 * (2 + static_cast<size_t>(plan.levels[l].rows));
        const std::string levels = ReadFileBytes(job.Base() + ".data");
        // The level file must reach past q, so that the truncation really removes the recorded
        // level's record.
        ASSERT_GT(levels.size(), q);
        // Truncates the level file to the records of the levels before the recorded one, as a
        // continue killed right after cutting it would leave it.
        ASSERT_TRUE(WriteFileBytes(job.Base() + ".data", levels.substr(0, q)));

        job.window.onTile = nullptr;
        const SplitOutcome o = job.Run({MbResult::Yes});
        ASSERT_EQ(o.end, SplitEnd::Complete) << stopAfter << ": " << o.reason;
        EXPECT_EQ(DifferentFiles(PackageFiles(job.Dir()), expect), "") << stopAfter;
    }
}

TEST(SplitResume, StopDuringTheLastTileCompletesThePackage) {
    SplitJobFixture job(Picture());
    // The stop comes during the seventeenth and last tile.
    job.StopAfter(kTiles);
    const SplitOutcome o = job.Run();
    // A stop during the last tile does not leave the package unfinished: the GCP file is written
    // and the XML records SpliteResult 1.
    EXPECT_EQ(o.end, SplitEnd::Complete);
    EXPECT_TRUE(PathExists(job.Base() + ".GCP"));
    EXPECT_NE(ReadFileBytes(job.Base() + ".xml").find("<SpliteResult>1<"), std::string::npos);
}

TEST(SplitResume, ContinuingAfterTheLastTileReportsCompletion) {
    const Files expect = Reference(kDefaultPartSize);
    SplitJobFixture job(Picture());
    ASSERT_EQ(job.Run().end, SplitEnd::Complete);
    // As a run killed after its last tile was recorded, before the GCP file was written.
    ASSERT_EQ(UpdateSplitConfig(job.image, 0, 2, 1, 1, 1), 1);
    ASSERT_TRUE(DeleteFilePath(job.Base() + ".GCP"));
    const SplitOutcome o = job.Run({MbResult::Yes});
    ASSERT_EQ(o.end, SplitEnd::Complete) << o.reason;
    std::vector<SentMessage> m;
    // Checkbox messages are left out; only timing and progress messages are counted.
    for (const SentMessage& s : job.window.sent)
        if (s.message != kBmSetCheck) m.push_back(s);
    // Timing begin, one progress message naming the last tile of the last level, and timing end.
    // No estimate message is sent, so no tile was cut again.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].lParam, kTimingBegin);
    EXPECT_EQ(m[1].message, WM_SPLIT_PROGRESS);
    EXPECT_EQ(m[1].lParam, kProgressTile);
    EXPECT_EQ(m[1].progress.levelNumber, m[1].progress.levelCount);
    EXPECT_EQ(m[1].progress.tileNumber, m[1].progress.tilesInLevel);
    EXPECT_EQ(m[2].lParam, kTimingEnd);
    EXPECT_EQ(DifferentFiles(PackageFiles(job.Dir()), expect), "");
}

TEST(SplitResume, NothingRecordedYetStartsTheSamePackageAgain) {
    // The reference is made with black removal on, since the configuration written below records
    // it.
    const Files expect = Reference(kDefaultPartSize, 1);
    SplitJobFixture job(Picture());
    job.image.deleteBlackBG = 1;
    job.StopAfter(5);
    ASSERT_EQ(job.Run().end, SplitEnd::Stopped);
    // A run killed right after it wrote its fresh configuration.
    ASSERT_EQ(WriteSplitConfig(job.image, 0, -1, -1, -1, 1, job.image.partSize), 1);
    job.window.onTile = nullptr;
    job.image.deleteBlackBG = 0;
    ASSERT_EQ(job.Run({MbResult::Yes}).end, SplitEnd::Complete);
    EXPECT_EQ(job.window.sent[0].message, kBmSetCheck);
    EXPECT_EQ(job.window.sent[0].wParam, 1u);
    EXPECT_EQ(job.window.sent[0].lParam, kBlackBgCheckBoxId);
    // With no tile recorded, the continue cuts all 17 tiles again.
    EXPECT_EQ(job.window.tiles, kTiles);
    EXPECT_EQ(DifferentFiles(PackageFiles(job.Dir()), expect), "");
}

TEST(SplitResume, ResumeTakesOverThePackageSettings) {
    struct Case {
        int32_t black;
        uint64_t recordedPartSize;
        uint64_t partSizeAfter;
    } cases[] = {
        {1, 1048576, 2097152000ULL},  // 1 MiB or less is not taken
        {0, 1048577, 1048577},
    };
    for (const Case& c : cases) {
        SplitJobFixture job(Picture());
        job.image.deleteBlackBG = c.black;
        job.image.partSize = c.recordedPartSize;
        job.StopAfter(3);
        ASSERT_EQ(job.Run().end, SplitEnd::Stopped);
        // The resumed run stops after one tile; only the settings it took over matter here.
        job.StopAfter(1);
        // The resumed run starts with the opposite black setting and the default part size, so any
        // value left afterwards that matches the recording was taken over from the package.
        job.image.deleteBlackBG = 1 - c.black;
        job.image.partSize = 2097152000ULL;
        ASSERT_EQ(job.Run({MbResult::Yes}).end, SplitEnd::Stopped);
        EXPECT_EQ(job.image.deleteBlackBG, c.black);
        EXPECT_EQ(job.image.partSize, c.partSizeAfter);
        ASSERT_FALSE(job.window.sent.empty());
        EXPECT_EQ(job.window.sent[0].message, kBmSetCheck);
        // The first message sent sets the black-background checkbox to the recorded setting.
        EXPECT_EQ(job.window.sent[0].wParam, static_cast<uintptr_t>(c.black));
    }
}

TEST(SplitResume, StartQuestionsAndAnswers) {
    struct Case {
        const char* what;
        bool complete;  // the package is complete (else stopped after 4 tiles)
        MbResult answer;
        SplitEnd end;
        int tiles;  // produced by the second run
    } cases[] = {
        {"complete, re-cut", true, MbResult::Yes, SplitEnd::Complete, kTiles},
        {"complete, keep", true, MbResult::No, SplitEnd::Declined, 0},
        {"unfinished, continue", false, MbResult::Yes, SplitEnd::Complete, kTiles - 4},
        {"unfinished, re-cut", false, MbResult::No, SplitEnd::Complete, kTiles},
        {"unfinished, cancel", false, MbResult::Cancel, SplitEnd::Declined, 0},
    };
    const Files expect = Reference(kDefaultPartSize);
    // g_language is changed in the loop below; the guard is held for the rest of the test.
    ProcessLanguageGuard guard;
    for (int language : {0, 1}) {
        g_language = language;
        for (const Case& c : cases) {
            SplitJobFixture job(Picture());
            // Unfinished cases are stopped after 4 tiles, which is where kTiles - 4 in the cases
            // comes from.
            if (!c.complete) job.StopAfter(4);
            job.Run();
            job.window.onTile = nullptr;
            // Snapshot used by the declined cases to prove that nothing was touched.
            const Files before = PackageFiles(job.Dir());
            const SplitOutcome o = job.Run({c.answer});
            EXPECT_EQ(o.end, c.end) << c.what;
            EXPECT_EQ(job.window.tiles, c.tiles) << c.what;
            // Every case asks exactly one question, whose wording depends on whether the package
            // is complete.
            ASSERT_EQ(job.asked.size(), 1u) << c.what;
            const auto& q = job.asked[0];
            EXPECT_EQ(q.text,
                      Tr(c.complete ? txt::kSplitRecutQuestion : txt::kSplitContinueQuestion));
            EXPECT_EQ(q.caption, "Prompt");
            EXPECT_EQ(q.icon, MbIcon::None);
            // Only an unfinished package offers Cancel.
            EXPECT_EQ(q.buttons, c.complete ? MbButtons::YesNo : MbButtons::YesNoCancel);
            // A declined run sends a single progress message with kProgressDeclined and leaves the
            // files as they were. Re-cut and continue both end with the reference package.
            if (o.end == SplitEnd::Declined) {
                EXPECT_EQ(o.packageComplete, c.complete);
                ASSERT_EQ(job.window.sent.size(), 1u);
                EXPECT_EQ(job.window.sent[0].message, WM_SPLIT_PROGRESS);
                EXPECT_EQ(job.window.sent[0].lParam, kProgressDeclined);
                EXPECT_EQ(DifferentFiles(PackageFiles(job.Dir()), before), "") << c.what;
            } else {
                EXPECT_EQ(DifferentFiles(PackageFiles(job.Dir()), expect), "") << c.what;
            }
        }
    }
    g_language = 0;
    // The English wording of the continue question is pinned here.
    EXPECT_EQ(std::string(txt::kSplitContinueQuestion.en),
              "Image file hasn't been cut up completely.\nYES       --->Continue;\n"
              "NO       --->Re-cut;\nCANCEL    --->Cancel;");
}

TEST(SplitResume, AnUnreadableConfigurationAsksWhetherToContinue) {
    SplitJobFixture job(Picture());
    job.StopAfter(4);
    ASSERT_EQ(job.Run().end, SplitEnd::Stopped);
    // The XML is overwritten with a truncated document, so the configuration cannot be read.
    WriteFileBytes(job.Base() + ".xml", "<Vornal_Tessaril><FinishStatus>");
    job.window.onTile = nullptr;
    // Continue: the position the job held (after tile 4) is used.
    ASSERT_EQ(job.Run({MbResult::Yes}).end, SplitEnd::Complete);
    // The question is still asked once, although the configuration behind it could not be read.
    EXPECT_EQ(job.asked.size(), 1u);
    EXPECT_EQ(job.window.tiles, kTiles - 4);
    EXPECT_EQ(DifferentFiles(PackageFiles(job.Dir()), Reference(kDefaultPartSize)), "");
}

// The disk fills up with the last tile, so that the GCP file cannot be written: the job says
// so, the configuration still records the last tile, and once there is room again a
// continued job writes only the GCP file.
TEST(SplitResume, AFullDiskAtTheGcpFileLeavesOnlyItToWrite) {
    // A file system of 16 MiB; without one the test is skipped rather than failed.
    SmallFileSystem fs(16u << 20);
    if (!fs.ok()) GTEST_SKIP() << fs.why();
    const Files expect = Reference(kDefaultPartSize);
    SplitJobFixture job(Picture());
    job.image.outputFolder = fs.path();
    job.image.saveInterval = UINT32_MAX;  // only the record made at the end counts
    // Once the last tile is made, the disk is filled with no bytes left, so only the GCP file
    // write can run out of room.
    job.window.onTile = [&fs](int n) {
        if (n == kTiles) fs.FillLeaving(0);
    };
    const SplitOutcome failed = job.Run();
    EXPECT_EQ(failed.end, SplitEnd::Failed);
    // The failure reason names the GCP file.
    EXPECT_NE(failed.reason.find(".GCP"), std::string::npos) << failed.reason;
    const std::string dir = fs.File(job.name);
    EXPECT_FALSE(PathExists(dir + "/" + job.name + ".GCP"));

    // Room again; the same fixture and its folder are reused for the continue.
    fs.Unfill();
    job.window.onTile = nullptr;
    const SplitOutcome o = job.Run({MbResult::Yes});
    EXPECT_EQ(o.end, SplitEnd::Complete) << o.reason;
    int made = 0;
    // A complete run sends one estimate per tile cut, so any estimate here would mean a tile was
    // cut again.
    for (const SentMessage& m : job.window.sent)
        made += m.message == WM_SPLIT_TIMING && m.lParam == kTimingEstimate;
    EXPECT_EQ(made, 0) << "tiles were cut again";
    EXPECT_EQ(DifferentFiles(PackageFiles(dir), expect), "");
}

// A stop that comes while the job is still starting: the tile in hand is finished when it is
// a full-resolution one, a reduced one is not begun; either way the next run continues to the
// uninterrupted package.
TEST(SplitResume, AStopBeforeTheFirstTileOfARun) {
    const Files expect = Reference(kDefaultPartSize);
    struct Case {
        // From these counts, the next tile of 0 or 4 stored is a level-0 tile at full resolution,
        // finished despite the stop. After 9 or 13 stored it is the first tile of a reduced level,
        // so it is not begun.
        int storedBefore;  // tiles an earlier run stored (0: a fresh package)
        int madeByTheStoppedRun;
    } cases[] = {{0, 1}, {4, 1}, {9, 0}, {13, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedBefore);
        SplitJobFixture job(Picture());
        if (c.storedBefore > 0) {
            job.StopAfter(c.storedBefore);
            ASSERT_EQ(job.Run().end, SplitEnd::Stopped);
            job.window.onTile = nullptr;
        }
        // RunSplitJob is called directly below, so the counter left by the earlier run is cleared
        // here by hand.
        job.window.tiles = 0;
        // The stop is already requested before the job starts.
        job.image.stopRequested = 1;
        {
            // Supplies the Yes answer to the continue question for the direct call, for as long as
            // this scope lasts.
            ScriptedQuestions questions({MbResult::Yes});
            EXPECT_EQ(RunSplitJob(job.image).end, SplitEnd::Stopped);
        }
        EXPECT_EQ(job.window.tiles, c.madeByTheStoppedRun);
        SplitConfigState s;
        ASSERT_EQ(ReadSplitConfig(job.image, &s), 1);
        EXPECT_EQ(s.status, 0);
        const int stored = c.storedBefore + c.madeByTheStoppedRun;
        // The configuration's position names the last tile stored so far, counting the earlier run
        // and the stopped one.
        EXPECT_EQ(stored == 0
                      ? -1
                      : ComputeSplitPlan(700, 600).SequenceNumber(s.first, s.second, s.third),
                  stored - 1);
        const SplitOutcome o = job.Run({MbResult::Yes});
        ASSERT_EQ(o.end, SplitEnd::Complete) << o.reason;
        EXPECT_EQ(DifferentFiles(PackageFiles(job.Dir()), expect), "");
    }
}
