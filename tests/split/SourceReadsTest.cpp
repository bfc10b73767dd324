// How much of its source a split reads: the block caches hold whole rows of tiles (or strips)
// of a wide JPEG (whose driver decodes the file again from its top after any eviction), so
// each level costs one decoding pass instead of one per tile; and a larger GDAL_CACHEMAX the
// user gave is kept.
#include <cpl_conv.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "split/SplitJobFixture.h"
#include "split/tiles/TileMaker.h"

namespace {
uint8_t Busy(int x, int y, int b) {
    return static_cast<uint8_t>((x * 7 + y * 13 + b * 50) % 251 ^ ((x / 16 + y / 16) % 2) * 90);
}

// GDAL's cache size, restored (with the GDAL_CACHEMAX setting) at the end of a test.
class SavedCache {
public:
    SavedCache() : bytes_(GDALGetCacheMax64()) {}
    ~SavedCache() {
        CPLSetConfigOption("GDAL_CACHEMAX", nullptr);
        GDALSetCacheMax64(bytes_);
    }

private:
    int64_t bytes_;
};
}  // namespace

// A JPEG of 33000 x 400 pixels: a row of its tiles needs more than 24 MB of source blocks,
// a strip of the one-pass route more than its usual 8 MB cache. The per-tile route decodes it
// once per level; the one-pass route once for the levels it makes and once per other level.
TEST(SourceReads, AWideJpegIsDecodedOncePerLevelAtMost) {
    SavedCache saved;
    TempDir temp;
    const std::string jpeg = temp.File("map.jpg");
    ASSERT_TRUE(WriteTestImage(jpeg, "JPEG", MakeRecipe(33000, 400, 3, Busy)));
    const int64_t fileSize = static_cast<int64_t>(ReadFileBytes(jpeg).size());
    const int32_t levels = ComputeSplitPlan(33000, 400).LevelCount();
    int64_t perTileRead = 0;
    for (const bool perTile : {true, false}) {
        SCOPED_TRACE(perTile ? "per-tile" : "one-pass");
        SplitJobFixture job(MakeRecipe(1, 1, 3), "map.jpg");
        ASSERT_TRUE(WriteFileBytes(job.sourcePath, ReadFileBytes(jpeg)));
        job.image.Close();
        ASSERT_TRUE(job.image.Open(job.sourcePath));
        job.image.splitPerTileOnly = perTile;
        job.image.progressWindow = nullptr;
        const int64_t before = BytesReadByProcess();
        ASSERT_GE(before, 0);
        const SplitOutcome o = job.Run();
        const int64_t read = BytesReadByProcess() - before;
        ASSERT_EQ(o.end, SplitEnd::Complete) << o.reason;
        EXPECT_EQ(o.onePass, !perTile);
        if (perTile) {
            // One pass per level at most, a few more for the package's own files; a cache
            // smaller than a row of tiles costs one pass per tile.
            EXPECT_LE(read, (levels + 3) * fileSize) << levels << " levels, file " << fileSize;
            perTileRead = read;
        } else {
            // Its levels from one decoding, where a cache smaller than a strip would decode
            // the file again for every chunk of every strip.
            EXPECT_LT(read, perTileRead) << "file " << fileSize;
        }
    }
}

// The cache while the per-tile route runs: GDAL's default gives way to the job's bound, a
// larger GDAL_CACHEMAX of the user's stays, and both come back afterwards.
TEST(SourceReads, PerTileRouteKeepsALargerCacheTheUserSet) {
    SavedCache saved;
    struct Setting {
        const char* option;  // GDAL_CACHEMAX; null: GDAL's default
        int64_t before;
        int64_t during;
    };
    const Setting settings[] = {
        {nullptr, int64_t{900} << 20, CTileMaker::kJobCacheBytes},
        {nullptr, int64_t{1} << 20, CTileMaker::kJobCacheBytes},
        {"300", int64_t{300} << 20, int64_t{300} << 20},
        {"1", int64_t{1} << 20, CTileMaker::kJobCacheBytes},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.before);
        CPLSetConfigOption("GDAL_CACHEMAX", s.option);
        GDALSetCacheMax64(s.before);
        SplitJobFixture job(MakeRecipe(700, 530, 3, Busy));
        job.image.splitPerTileOnly = true;
        int64_t seen = -1;
        job.window.onTile = [&](int n) {
            if (n == 1) seen = GDALGetCacheMax64();
        };
        ASSERT_EQ(job.Run().end, SplitEnd::Complete);
        EXPECT_EQ(seen, s.during);
        EXPECT_EQ(GDALGetCacheMax64(), s.before);
    }
}

// The bound for two rows of tiles: blocks of one row (JPEG), of a tile row and of more rows
// than a tile has, up to the limit.
TEST(SourceReads, JobCacheHoldsTwoRowsOfTiles) {
    const int64_t mb = int64_t{1} << 20;
    struct Row {
        int64_t width, pixelBytes;
        int32_t blockHeight;
        int64_t atLeast;
    };
    const Row rows[] = {
        {33000, 3, 1, 33000 * 3 * 512},
        {60000, 3, 256, int64_t{60000} * 3 * 512},
        {40000, 2, 512, 40000 * 2 * 1024},
        {1000, 3, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.width);
        const int64_t bytes =
            CTileMaker::JobCacheBytes(r.width, r.pixelBytes, r.blockHeight, 256, mb, false);
        EXPECT_GE(bytes, std::min(r.atLeast, CTileMaker::kJobCacheLimit));
        EXPECT_GE(bytes, CTileMaker::kJobCacheBytes);
        EXPECT_LE(bytes, CTileMaker::kJobCacheLimit);
    }
    EXPECT_EQ(CTileMaker::JobCacheBytes(1000000, 4, 256, 256, mb, false),
              CTileMaker::kJobCacheLimit);
}
