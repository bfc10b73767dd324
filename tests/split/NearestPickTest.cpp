// The pick of source pixels for a reduced tile, and the direct JPEG encoding, against GDAL
// itself: every tile of every level gathered from the whole image by the pick is the tile
// GDAL reads for that window, and the direct encoder writes the JPEG driver's bytes.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "split/SplitJobFixture.h"
#include "split/package/SplitPlan.h"
#include "split/tiles/DirectJpeg.h"
#include "split/tiles/NearestPick.h"
#include "split/tiles/OnePassMaker.h"
#include "split/tiles/OnePassRoute.h"
#include "split/tiles/SplitTile.h"
#include "split/tiles/TileEncoder.h"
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

// Levels GDAL reads from overviews: every tile of every such level gathered from its overview,
// read whole once, by the overview's pick is the tile GDAL reads for its window, for overviews
// in the file, beside it and in an Imagine file, and for JPEG files with one, two and three
// DCT scales (which GDAL reports as overviews; the pyramid of the smaller ones ends before it
// reaches the coarser scales), at sizes that are not multiples of 8 or 16.
TEST(NearestPick, EveryTileOfEveryOverviewLevelIsGdalsRead) {
    auto noise = [](int x, int y, int b) { return static_cast<double>(Noise(x, y, b)); };
    auto wide = [](int x, int y, int b) { return Noise(x, y, b) * 3.0 - 100.0; };
    struct Source {
        const char* what;
        const char* driver;
        int width, height, bands;
        GDALDataType type;
        std::vector<std::string> options;
        bool overviews;  // built into the file
        int count;       // overviews GDAL's reads see
        int used;        // of which the levels read
    };
    const Source sources[] = {
        {"JPEG, three DCT scales", "JPEG", 2101, 1699, 3, GDT_Byte, {}, false, 3, 3},
        {"JPEG, two DCT scales, grey", "JPEG", 1019, 701, 1, GDT_Byte, {}, false, 2, 1},
        {"JPEG, one DCT scale", "JPEG", 509, 301, 3, GDT_Byte, {}, false, 1, 0},
        {"internal overviews", "GTiff", 2101, 1699, 3, GDT_Byte, {"TILED=YES"}, true, 2, 2},
        {"16-bit, overviews", "GTiff", 1301, 999, 3, GDT_UInt16, {}, true, 2, 2},
        {"Imagine overviews", "HFA", 1301, 999, 1, GDT_Byte, {}, true, 2, 2},
    };
    TempDir dir;
    for (const Source& s : sources) {
        SCOPED_TRACE(s.what);
        const std::string driver = s.driver;
        const std::string path = dir.File(driver == "JPEG"  ? "map.jpg"
                                          : driver == "HFA" ? "map.img"
                                                            : "map.tif");
        ASSERT_TRUE(WriteSourceImage(path, s.driver, s.width, s.height, s.bands, s.type,
                                     s.type == GDT_Byte ? SampleFn(noise) : SampleFn(wide),
                                     s.options, s.overviews));
        GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
        GDALDatasetUniquePtr other(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(ds && other);
        EXPECT_EQ(ds->GetRasterBand(1)->GetOverviewCount(), s.count);
        const SplitPlan plan = ComputeSplitPlan(s.width, s.height);
        std::set<int32_t> used;
        int differing = 0;
        for (const OnePassSegment& segment : PlanOnePassSegments(ds.get(), plan)) {
            EXPECT_TRUE(segment.onePass) << segment.firstLevel;
            const OnePassRaster& raster = segment.raster;
            if (raster.overview < 0) continue;
            used.insert(raster.overview);
            const int32_t ow = raster.size.width, oh = raster.size.height;
            std::vector<uint8_t> overview(static_cast<size_t>(ow) * oh * s.bands);
            ASSERT_TRUE(ReadOnePassRaster(ds.get(), raster, s.bands, 0, 0, ow, oh, overview.data(),
                                          static_cast<int64_t>(ow) * s.bands, nullptr));
            for (int32_t L = segment.firstLevel; L < segment.endLevel; ++L)
                for (int32_t i = 0; i < plan.levels[L].rows; ++i)
                    for (int32_t j = 0; j < plan.levels[L].columns; ++j) {
                        const TileWindow w = ComputeTileWindow(plan, L, i, j);
                        std::vector<int32_t> rows, cols;
                        OnePassPicks(plan, raster, w, &rows, &cols);
                        std::vector<uint8_t> tile(
                            static_cast<size_t>(w.outWidth) * w.outHeight * s.bands, 255);
                        for (size_t r = 0; r < rows.size(); ++r)
                            for (size_t c = 0; c < cols.size(); ++c)
                                std::memcpy(
                                    &tile[(r * w.outWidth + c) * s.bands],
                                    &overview[(static_cast<size_t>(rows[r]) * ow + cols[c]) *
                                              s.bands],
                                    s.bands);
                        if (tile != ReadTileFrom(other.get(), s.bands, w) && ++differing <= 3)
                            ADD_FAILURE() << "tile " << L << "/" << i << "/" << j;
                    }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(static_cast<int>(used.size()), s.used);
    }
}

// GDAL's overview choice: the less reduced axis decides (x for a buffer one row high), an
// overview within 1.2 times of it and coarser than the best so far is taken, one within 0.1
// of it ends the search, and overviews of bit-to-grey averaging are never read.
TEST(NearestPick, ChooseOverviewAsGdalDoes) {
    const std::vector<OverviewSize> halves = {{500, 400}, {250, 200}, {125, 100}};
    EXPECT_EQ(ChooseOverview(halves, 1000, 800, 512, 512, 256, 256), 0);
    EXPECT_EQ(ChooseOverview(halves, 1000, 800, 600, 600, 256, 256), 0);    // 2.34: not 4
    EXPECT_EQ(ChooseOverview(halves, 1000, 800, 1024, 1024, 300, 256), 1);  // 3.41 x, 4 y
    EXPECT_EQ(ChooseOverview(halves, 1000, 800, 300, 300, 256, 256), -1);   // 1.17
    EXPECT_EQ(ChooseOverview(halves, 1000, 800, 512, 1, 128, 1), 1);        // one row: x
    EXPECT_EQ(ChooseOverview(halves, 1000, 800, 512, 512, 512, 256), -1);   // x not reduced
    // 2 is close enough to end the search; 2.38 found first is coarser than 2 and taken.
    EXPECT_EQ(ChooseOverview({{500, 400}, {420, 336}}, 1000, 800, 512, 512, 256, 256), 0);
    EXPECT_EQ(ChooseOverview({{420, 336}, {500, 400}}, 1000, 800, 512, 512, 256, 256), 0);
    EXPECT_EQ(ChooseOverview({{500, 400, true}, {250, 200}}, 1000, 800, 512, 512, 256, 256), -1);
}

TEST(NearestPick, StepsThatAreNotWholeAddUp) {
    // Last columns of reduced levels whose step (window / buffer) is not whole: adding the step
    // up column by column, as GDAL does, and multiplying it out pick different source columns
    // somewhere along the row. Each source column here tells its own number (two bands: low
    // and high byte), so GDAL's read shows which column it took.
    struct Case {
        int width, x, window, buffer;
    } cases[] = {
        {8828, 8448, 380, 253},   // factor 1.5
        {9164, 8448, 716, 238},   // factor 3
        {9524, 8192, 1332, 166},  // factor 8
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const double step = static_cast<double>(c.window) / c.buffer;
        std::vector<int32_t> multiplied(c.buffer);
        for (int k = 0; k < c.buffer; ++k)
            multiplied[k] = static_cast<int32_t>(((k + 0.5) * step + c.x) + 1e-10);

        const std::string path = dir.File("columns.tif");
        ASSERT_TRUE(WriteTestImage(path, "GTiff", MakeRecipe(c.width, 1, 2, [](int x, int, int b) {
                                       return static_cast<uint8_t>(b == 0 ? x & 0xFF : x >> 8);
                                   })));
        GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(ds);
        std::vector<uint8_t> read(static_cast<size_t>(c.buffer) * 2);
        ASSERT_EQ(ds->RasterIO(GF_Read, c.x, 0, c.window, 1, read.data(), c.buffer, 1, GDT_Byte, 2,
                               nullptr, 2, c.buffer * 2, 1, nullptr),
                  CE_None);
        std::vector<int32_t> gdal(c.buffer);
        for (int k = 0; k < c.buffer; ++k) gdal[k] = read[2 * k] | read[2 * k + 1] << 8;

        ASSERT_NE(gdal, multiplied) << "a window where both ways agree shows nothing";
        EXPECT_EQ(NearestPickColumns(c.x, c.window, c.buffer, c.width), gdal);
    }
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
