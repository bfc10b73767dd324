#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "raster/LargeImage.h"
#include "split/tiles/SplitTile.h"
#include "support/TestImages.h"

TEST(SplitTile, BackgroundRules) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* what;
        Bytes in;
        int32_t bands;
        bool deleteBlack;
        Bytes out;
    } cases[] = {
        {"one band: only the trailing run of ones", {1, 1, 0, 1, 1}, 1, false, {1, 1, 0, 255, 255}},
        {"one band ignores the switch", {0, 0, 1}, 1, true, {0, 0, 255}},
        {"one band without trailing one", {1, 1, 2}, 1, false, {1, 1, 2}},
        {"one band all ones", {1, 1, 1}, 1, false, {255, 255, 255}},
        {"rgb: every zero sample turns white",
         {0, 0, 0, 0, 120, 40},
         3,
         true,
         {255, 255, 255, 255, 120, 40}},
        {"rgb without the switch keeps black", {0, 0, 0, 1, 1, 1}, 3, false, {0, 0, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Bytes b = c.in;
        ApplyBackgroundRules(b, c.bands, c.deleteBlack);
        EXPECT_EQ(b, c.out) << c.what;
    }
}

TEST(SplitTile, EdgeTilesAreFilledWhiteRightAndBelow) {
    // A 2 x 3 tile of two bands goes into the top-left corner of a 4 x 4 square.
    const std::vector<uint8_t> tile = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> full = FillEdgeTile(tile, 2, 3, 2, 4);
    ASSERT_EQ(full.size(), 32u);
    const std::vector<uint8_t> row0 = {1, 2, 3, 4, 255, 255, 255, 255};
    const std::vector<uint8_t> row2 = {9, 10, 11, 12, 255, 255, 255, 255};
    EXPECT_EQ(std::vector<uint8_t>(full.begin(), full.begin() + 8), row0);
    EXPECT_EQ(std::vector<uint8_t>(full.begin() + 16, full.begin() + 24), row2);
    EXPECT_EQ(std::vector<uint8_t>(full.begin() + 24, full.end()), std::vector<uint8_t>(8, 255));
    // A tile without a single output column is all white.
    EXPECT_EQ(FillEdgeTile({}, 0, 3, 3, 2), std::vector<uint8_t>(12, 255));
}

TEST(SplitTile, EncodeWritesA256SquareJpegAndNoTemporaryFile) {
    CLargeImage registersDrivers;
    TempDir dir;
    for (int32_t bands : {1, 3}) {
        std::vector<uint8_t> tile(256 * 256 * bands);
        for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<uint8_t>(i / bands / 256);
        const std::string jpeg = dir.File("地图 " + std::to_string(bands) + ".jpg");
        const std::string tiff = dir.File("0x0.tif");
        std::string error;
        ASSERT_TRUE(EncodeTile(tile.data(), jpeg, tiff, bands, 256, &error)) << error;
        EXPECT_FALSE(PathExists(tiff));
        int w = 0, h = 0, b = 0;
        const std::vector<uint8_t> pixels = ReadAllPixels(jpeg, &w, &h, &b);
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 256);
        EXPECT_EQ(b, bands);
        // Rows of one grey value each survive JPEG nearly unchanged.
        ASSERT_EQ(pixels.size(), tile.size());
        EXPECT_NEAR(pixels[100 * 256 * bands + 7 * bands], 100, 2);
    }
}

TEST(SplitTile, EncodeFailureLeavesNoFileAndSaysWhy) {
    CLargeImage registersDrivers;
    TempDir dir;
    std::vector<uint8_t> tile(256 * 256 * 2, 7);
    std::string error;
    EXPECT_FALSE(EncodeTile(tile.data(), dir.File("0x0.jpg"), dir.File("0x0.tif"), 2, 256, &error));
    EXPECT_NE(error.find("2 bands"), std::string::npos) << error;
    EXPECT_FALSE(PathExists(dir.File("0x0.jpg")));
    EXPECT_FALSE(PathExists(dir.File("0x0.tif")));
    EXPECT_FALSE(JpegSupportsBands(2));
    EXPECT_FALSE(EncodeTile(tile.data(), dir.File("missing/0x0.jpg"), dir.File("missing/0x0.tif"),
                            1, 256, &error));
    EXPECT_FALSE(error.empty());
}

// A stop gives up a read in progress: the tile is not complete (so it is never stored), while
// a read that no stop reaches is the read made without one.
TEST(SplitTile, AStopGivesUpTheRead) {
    TempDir dir;
    // asks: GDAL asks the read's progress function whether to go on, and so leaves the rest
    // of the window unread (BMP's reduced reads never ask).
    struct Source {
        const char* driver;
        const char* file;
        bool asks;
    } sources[] = {{"GTiff", "a.tif", true}, {"HFA", "a.img", true}, {"BMP", "a.bmp", false}};
    for (const Source& s : sources) {
        SCOPED_TRACE(s.driver);
        const std::string path = dir.File(s.file);
        ASSERT_TRUE(WriteTestImage(path, s.driver, MakeRecipe(700, 600, 3)));
        GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(ds);
        const SplitPlan plan = ComputeSplitPlan(700, 600, 256);
        // A level-0 tile read at full resolution, and the coarsest level's tile, reduced.
        for (const int32_t level : {0, plan.LevelCount() - 1}) {
            SCOPED_TRACE(level);
            const TileWindow w = ComputeTileWindow(plan, level, 0, 0);
            bool plain = false, running = false, stopped = true;
            const std::vector<uint8_t> expect = ReadTileFrom(ds.get(), 3, w, &plain);
            const std::atomic<int32_t> go{0}, stop{1};
            EXPECT_EQ(ReadTileFrom(ds.get(), 3, w, &running, &go), expect);
            const std::vector<uint8_t> cut = ReadTileFrom(ds.get(), 3, w, &stopped, &stop);
            EXPECT_TRUE(plain);
            EXPECT_TRUE(running);
            EXPECT_FALSE(stopped);
            EXPECT_EQ(cut.size(), expect.size());
            if (s.asks || level == 0) {
                EXPECT_NE(cut, expect) << "the read went on to its end";
            }
        }
    }
}
