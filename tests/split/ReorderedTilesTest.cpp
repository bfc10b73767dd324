// Tiles made in an interleaved order and taken in the package's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "split/package/SplitPlan.h"
#include "split/tiles/TileMaker.h"
#include "support/TestImages.h"

namespace {
// A tile that tells which position of the job's order it holds.
MadeTile TileFor(int64_t position, size_t size) {
    MadeTile t;
    t.ok = true;
    t.readComplete = position % 3 != 0;
    t.jpeg.assign(size, static_cast<uint8_t>(position % 251));
    t.jpeg[0] = static_cast<uint8_t>(position / 251);
    return t;
}

// Makes the tiles of the job's positions in the order given, one at a time, and records
// what it was asked.
class ListedTiles : public ITileSource {
public:
    ListedTiles(std::vector<int64_t> positions, size_t size, int64_t stopAt)
        : positions_(std::move(positions)), size_(size), stopAt_(stopAt) {}
    MadeTile& Take() override {
        EXPECT_FALSE(inHand_) << "taken twice without Done";
        EXPECT_LT(made_, static_cast<int64_t>(positions_.size()));
        inHand_ = true;
        tile_ = TileFor(positions_[static_cast<size_t>(made_)], size_);
        if (made_ >= stopAt_) tile_ = MadeTile(), tile_.stopped = true;
        return tile_;
    }
    void Done() override {
        EXPECT_TRUE(inHand_);
        inHand_ = false;
        ++made_;
    }

private:
    const std::vector<int64_t> positions_;
    const size_t size_;
    const int64_t stopAt_;
    int64_t made_ = 0;
    bool inHand_ = false;
    MadeTile tile_;
};

// Whether this process holds a file of folder open that no name leads to (made without one,
// or its name removed).
bool HoldsRemovedFile(const std::string& folder) {
    const std::string prefix = folder + "/", suffix = " (deleted)";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
        if (target.size() > prefix.size() + suffix.size() && target.rfind(prefix, 0) == 0 &&
            target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}
}  // namespace

// The tiles come in the job's order with their bytes and flags, whether they waited in
// memory, in the temporary file, or (the folder unwritable) in memory beyond the budget; the
// file's name is gone from the folder while the tiles wait in it.
TEST(ReorderedTiles, TakenInTheJobsOrderFromMemoryAndFromTheFile) {
    TempDir dir;
    const std::vector<int64_t> made = {4, 0, 7, 1, 2, 9, 3, 5, 8, 6, 10};
    struct Case {
        const char* what;
        std::string folder;
        int64_t budget;
        bool usesFile;  // tiles go to the file at some point
    };
    const Case cases[] = {
        {"all in memory", dir.path(), int64_t{1} << 20, false},
        {"beyond two tiles in the file", dir.path(), 2 * 1000, true},
        {"the folder cannot be written", dir.File("missing"), 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CReorderedTiles tiles(std::make_unique<ListedTiles>(made, 1000, 100), made, c.folder,
                              c.budget);
        bool usedFile = false;
        for (int64_t p = 0; p < static_cast<int64_t>(made.size()); ++p) {
            MadeTile& t = tiles.Take();
            usedFile = usedFile || HoldsRemovedFile(c.folder);
            ASSERT_FALSE(t.stopped) << p;
            const MadeTile want = TileFor(p, 1000);
            EXPECT_TRUE(t.ok) << p << " " << t.error;
            EXPECT_EQ(t.readComplete, want.readComplete) << p;
            EXPECT_TRUE(t.jpeg == want.jpeg) << p;
            EXPECT_FALSE(std::filesystem::exists(CReorderedTiles::FileName(c.folder))) << p;
            tiles.Done();
        }
        EXPECT_EQ(usedFile, c.usesFile);
    }
}

// A tile the maker gives up for a stop goes to the job at once, in place of the one it
// waits for.
TEST(ReorderedTiles, AStoppedTileEndsTheWait) {
    TempDir dir;
    const std::vector<int64_t> made = {2, 0, 1, 3};
    CReorderedTiles tiles(std::make_unique<ListedTiles>(made, 10, 2), made, dir.path());
    EXPECT_FALSE(tiles.Take().stopped);  // 0, made second: the first waits in memory
    tiles.Done();
    EXPECT_TRUE(tiles.Take().stopped);
}

// The order of reads: a permutation that keeps each level's order and puts each row of a
// coarser level after the first level's rows whose windows start above its window's end and
// before the others, from the start of the levels and from a resume point inside them.
TEST(ReorderedTiles, CoarserRowsFollowTheFirstLevelRowsTheyRead) {
    const SplitPlan plan = ComputeSplitPlan(2451, 2573);
    ASSERT_GE(plan.LevelCount(), 5);
    for (const int32_t first : {2, 3}) {
        std::vector<TileId> all;
        for (int32_t L = first; L < first + 3 && L < plan.LevelCount(); ++L)
            for (int32_t i = 0; i < plan.levels[L].rows; ++i)
                for (int32_t j = 0; j < plan.levels[L].columns; ++j) all.push_back({L, i, j});
        for (const int32_t skipped : {0, plan.levels[first].columns + 1}) {
            SCOPED_TRACE(std::to_string(first) + " from " + std::to_string(skipped));
            const std::vector<TileId> tiles(all.begin() + skipped,
                                            all.end());
            const std::vector<int64_t> order = InterleavedReadOrder(plan, tiles);
            std::vector<int64_t> sorted = order;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(sorted.size(), tiles.size());
            for (size_t k = 0; k < sorted.size(); ++k) ASSERT_EQ(sorted[k], int64_t(k));
            std::vector<size_t> at(tiles.size());
            for (size_t k = 0; k < order.size(); ++k) at[static_cast<size_t>(order[k])] = k;
            bool interleaved = false;
            for (size_t a = 0; a < tiles.size(); ++a) {
                const TileId& t = tiles[a];
                if (a + 1 < tiles.size() && tiles[a + 1].level == t.level) {
                    EXPECT_LT(at[a], at[a + 1]) << a;
                }
                if (t.level == first) continue;
                const TileWindow w = ComputeTileWindow(plan, t.level, t.row, t.column);
                for (size_t b = 0; b < tiles.size() && tiles[b].level == first; ++b) {
                    const TileWindow f = ComputeTileWindow(plan, first, tiles[b].row, 0);
                    if (f.y < w.y + w.height) {
                        EXPECT_LT(at[b], at[a]) << a << " " << b;
                    } else {
                        EXPECT_GT(at[b], at[a]) << a << " " << b;
                        interleaved = true;
                    }
                }
            }
            EXPECT_TRUE(interleaved);
        }
    }
}
