// Tiles made before their turn: taken strictly in order whatever order they came in, in
// memory up to the budget and in a file per level beyond it (removed once its level has been
// taken), and a maker held back only while the job has its next tile coming.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/FileSystem.h"
#include "split/tiles/PendingTiles.h"
#include "support/FolderFiles.h"
#include "support/TestImages.h"

namespace {
MadeTile Tile(int seq, size_t size) {
    MadeTile t;
    t.ok = true;
    t.jpeg.assign(size, static_cast<uint8_t>(seq));
    t.readComplete = seq % 2 == 0;
    return t;
}
}  // namespace

TEST(PendingTiles, TakenInOrderFromMemoryAndFiles) {
    TempDir dir;
    // Levels start at 0, 4 and 6; tiles 2 ... 8 are made; budget: two tiles of 1000 bytes.
    CPendingTiles pending(2, 7, {0, 4, 6}, dir.path(), 2000);
    for (int seq : {8, 7, 5, 4, 6, 3}) pending.Put(seq, Tile(seq, 1000));
    EXPECT_EQ(pending.MemoryBytes(), 2000);
    EXPECT_EQ(pending.SpilledTiles(), 4);
    // The files live on through their handles only: nothing of them is left in the folder.
    EXPECT_TRUE(FilesIn(dir.path()).empty());
    pending.Put(2, Tile(2, 1000));  // the tile the job waits for stays in memory
    for (int seq = 2; seq <= 8; ++seq) {
        MadeTile t;
        ASSERT_TRUE(pending.Take(seq, &t));
        EXPECT_TRUE(t.ok);
        EXPECT_EQ(t.readComplete, seq % 2 == 0);
        EXPECT_EQ(t.jpeg, Tile(seq, 1000).jpeg) << seq;
    }
    EXPECT_EQ(pending.MemoryBytes(), 0);
    EXPECT_EQ(pending.Made(), 7);
}

// Once the maker has put all it will ever put, a tile that never came ends the wait.
TEST(PendingTiles, ATileThatNeverComesEndsTheWait) {
    TempDir dir;
    CPendingTiles pending(0, 3, {0}, dir.path(), 1000);
    pending.Put(0, Tile(0, 10));
    std::thread job([&] {
        MadeTile t;
        EXPECT_TRUE(pending.Take(0, &t));
        EXPECT_FALSE(pending.Take(1, &t));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pending.NoMoreTiles();
    job.join();
}

// A stop ends the wait for a tile that is still far from made (one of a later band), and
// says so; the tile can still be taken afterwards.
TEST(PendingTiles, AStopEndsTheWaitForATileStillToCome) {
    TempDir dir;
    CPendingTiles pending(0, 2, {0}, dir.path(), 1000);
    pending.Announce(0);
    std::atomic<int32_t> stop{0};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = 1;
    });
    MadeTile t;
    EXPECT_FALSE(pending.Take(0, &t, &stop));
    EXPECT_TRUE(t.stopped);
    stopper.join();
    pending.Put(0, Tile(0, 10));
    MadeTile again;
    EXPECT_TRUE(pending.Take(0, &again, &stop));
    EXPECT_FALSE(again.stopped);
    EXPECT_EQ(again.jpeg.size(), 10u);
}

TEST(PendingTiles, FilesGoWithTheStoreAndAFolderThatCannotTakeThemKeepsTilesInMemory) {
    TempDir dir;
    {
        CPendingTiles pending(0, 4, {0, 2}, dir.path(), 10);
        pending.Put(3, Tile(3, 100));
        EXPECT_EQ(pending.SpilledTiles(), 1);
    }
    EXPECT_TRUE(FilesIn(dir.path()).empty());
    CPendingTiles pending(0, 4, {0, 2}, dir.File("missing"), 10);
    pending.Put(3, Tile(3, 100));
    EXPECT_EQ(pending.SpilledTiles(), 0);
    EXPECT_EQ(pending.MemoryBytes(), 100);
}

TEST(PendingTiles, MakerHeldBackOnlyWhileTheJobHasItsNextTileComing) {
    TempDir dir;
    CPendingTiles pending(0, 10, {0}, dir.File("missing"), 100);  // nothing can go to a file
    pending.Put(5, Tile(5, 500));                                 // over the budget
    // The job waits for tile 0, which nobody has announced: the maker must go on.
    EXPECT_TRUE(pending.WaitForRoom());
    pending.Announce(0);
    std::atomic<bool> released{false};
    std::thread maker([&] {
        EXPECT_TRUE(pending.WaitForRoom());  // tile 0 is coming: wait
        released = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(released);
    pending.Put(0, Tile(0, 10));
    MadeTile t;
    ASSERT_TRUE(pending.Take(0, &t));  // now tile 1 is next, not announced
    maker.join();
    EXPECT_TRUE(released);

    std::thread job([&] {
        MadeTile u;
        EXPECT_FALSE(pending.Take(1, &u));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pending.Cancel();
    job.join();
    EXPECT_FALSE(pending.WaitForRoom());
}
