// The pick of source pixels for a reduced tile, and the direct JPEG encoding, against GDAL
// itself: every tile of every level gathered from the whole image by the pick is the tile
// GDAL reads for that window, and the direct encoder writes the JPEG driver's bytes.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "split/DirectJpeg.h"
#include "split/NearestPick.h"
#include "split/SplitPlan.h"
#include "split/SplitTile.h"
#include "split/TileEncoder.h"
#include "support/TestImages.h"

namespace {
// Noise: a wrong source pixel almost never has the right value.
uint8_t Noise(int x, int y, int b) {
    uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    return static_cast<uint8_t>((h >> 13) + b * 77);
}

// The tile of window w gathered from the whole image by the pick.
std::vector<uint8_t> Gather(const std::vector<uint8_t>& image, int width, int height, int bands,
                            const TileWindow& w) {
    std::vector<uint8_t> tile(static_cast<size_t>(w.outWidth) * w.outHeight * bands, 255);
    if (w.bufferWidth <= 0 || w.bufferHeight <= 0) return tile;
    const std::vector<int32_t> rows = NearestPickRows(w.y, w.height, w.bufferHeight, height);
    const std::vector<int32_t> cols = NearestPickColumns(w.x, w.width, w.bufferWidth, width);
    for (int r = 0; r < w.bufferHeight; ++r)
        for (int c = 0; c < w.bufferWidth; ++c)
            std::memcpy(&tile[(static_cast<size_t>(r) * w.outWidth + c) * bands],
                        &image[(static_cast<size_t>(rows[r]) * width + cols[c]) * bands], bands);
    return tile;
}
}  // namespace

TEST(NearestPick, EveryTileOfEveryLevelIsGdalsRead) {
    struct Size {
        int width, height, bands;
    };
    // Widths whose edge tiles need the added-up step, odd sizes, tiny ones, several bands.
    const Size sizes[] = {{8828, 300, 1}, {9164, 300, 1}, {9524, 260, 1}, {769, 300, 3},
                          {257, 100, 1},  {1, 1, 1},      {1000, 999, 4}, {300, 8828, 1}};
    TempDir dir;
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << " x " << s.bands);
        const std::string path = dir.File("noise.tif");
        ASSERT_TRUE(WriteTestImage(path, "GTiff", MakeRecipe(s.width, s.height, s.bands, Noise)));
        const std::vector<uint8_t> image = ReadAllPixels(path);
        GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(ds);
        const SplitPlan plan = ComputeSplitPlan(s.width, s.height);
        int differing = 0;
        for (int L = 0; L < plan.LevelCount(); ++L)
            for (int i = 0; i < plan.levels[L].rows; ++i)
                for (int j = 0; j < plan.levels[L].columns; ++j) {
                    const TileWindow w = ComputeTileWindow(plan, L, i, j);
                    if (Gather(image, s.width, s.height, s.bands, w) !=
                        ReadTileFrom(ds.get(), s.bands, w)) {
                        if (++differing <= 3) ADD_FAILURE() << "tile " << L << "/" << i << "/" << j;
                    }
                }
        EXPECT_EQ(differing, 0);
    }
}

TEST(NearestPick, StepsThatAreNotWholeAddUp) {
    // 8828 / 1.5 leaves a last column of 124 source pixels read into 82: a step of
    // 1.5121951..., which multiplied out picks differently somewhere along the row.
    const std::vector<int32_t> c = NearestPickColumns(8704, 124, 82, 8828);
    ASSERT_EQ(c.size(), 82u);
    double x = (0.5 * (124.0 / 82) + 8704) + 1e-10;
    for (int k = 0; k < 82; ++k, x += 124.0 / 82) EXPECT_EQ(c[k], static_cast<int>(x)) << k;
    EXPECT_EQ(NearestPickColumns(0, 512, 256, 600)[255], 511);
    EXPECT_EQ(NearestPickRows(0, 1, 0, 1).size(), 0u);
}

TEST(DirectJpeg, SameBytesAsGdalsJpegDriver) {
    GDALAllRegister();
    for (int bands : {1, 3, 4}) {
        for (int kind = 0; kind < 3; ++kind) {  // busy, flat white, with transparent pixels
            SCOPED_TRACE(testing::Message() << bands << " bands, kind " << kind);
            std::vector<uint8_t> tile(256u * 256 * bands);
            for (size_t k = 0; k < tile.size(); ++k) {
                const int x = static_cast<int>(k / bands % 256),
                          y = static_cast<int>(k / bands / 256);
                const int b = static_cast<int>(k % bands);
                tile[k] = kind == 1 ? 255 : PatternPixel(x, y, b);
                if (kind == 2 && (x / 16 + y / 16) % 3 == 0) tile[k] = 0;
            }
            std::string why;
            std::vector<uint8_t> expected, direct;
            ASSERT_TRUE(EncodeTileInMemory(tile.data(), bands, 256, &expected, &why)) << why;
            ASSERT_TRUE(EncodeTileDirect(tile.data(), bands, 256, &direct, &why)) << why;
            EXPECT_EQ(direct, expected);
        }
    }
    std::vector<uint8_t> out;
    std::string why;
    EXPECT_FALSE(EncodeTileDirect(std::vector<uint8_t>(256 * 256 * 2).data(), 2, 256, &out, &why));
    EXPECT_FALSE(why.empty());
}
