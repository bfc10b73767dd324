/*
 * Checks CLargeImage apart from its display picture: the defaults of a fresh object, opening
 * several GDAL formats and deriving origin, pixel size, bounds and row stride from the
 * geotransform, clearing every field when a reopen fails, writing a georeference back to the
 * dataset, and guarding the dataset with Lock while another thread reopens it. Images are written
 * by WriteTestImage from an ImageRecipe that Recipe and GeoRecipe fill.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "platform/FileSystem.h"
#include "raster/LargeImage.h"
#include "support/TestImages.h"

namespace {
// Only size and band count are set; the rest keeps ImageRecipe's defaults, so the image has no
// georeferencing.
ImageRecipe Recipe(int w, int h, int bands) {
    ImageRecipe s;
    s.width = w;
    s.height = h;
    s.bands = bands;
    return s;
}
// Values go into geoTransform in GDAL order: origin east, pixel width, row rotation, origin north,
// column rotation, pixel height.
ImageRecipe GeoRecipe(int w, int h, int bands, std::initializer_list<double> gt) {
    ImageRecipe s = Recipe(w, h, bands);
    s.georeferenced = true;
    int i = 0;
    for (double v : gt) s.geoTransform[i++] = v;
    return s;
}
}  // namespace

// Pins the values a fresh object starts with, before any Open.
TEST(LargeImage, ConstructionDefaults) {
    CLargeImage img;
    EXPECT_FALSE(img.IsOpen());
    EXPECT_TRUE(img.filePath.empty());
    EXPECT_EQ(img.tileWidth, 256);
    EXPECT_EQ(img.tileHeight, 256);
    EXPECT_EQ(img.lastLevel, -1);
    EXPECT_EQ(img.lastRow, -1);
    EXPECT_EQ(img.lastColumn, -1);
    EXPECT_EQ(img.saveInterval, 60000u);
    EXPECT_EQ(img.scrambleOn, 1);
    EXPECT_EQ(img.scrambleKey, 0xB9);
    EXPECT_EQ(img.partSize, 2097152000ULL);
    EXPECT_EQ(img.partIndex, 1);
    EXPECT_EQ(img.deleteBlackBG, 0);
    EXPECT_EQ(img.progressWindow, nullptr);
}

// Bounds follow origin plus size times pixel: north_up gives east 500000 + 30*2 = 500060 and south
// 4000000 - 20*2 = 3999960. HFA gives 1000 + 12*0.5 = 1006 and 2000 - 10*0.25 = 1997.5. Positive
// gives south 200 + 4*0.5 = 202.
TEST(LargeImage, OpensEveryFormatWithItsGeoreferencing) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* driver;
        ImageRecipe recipe;
        double originNorth, originEast, pixelNorth, pixelEast;
        double west, north, east, south;
    } cases[] = {
        // North-up GeoTIFF: GT[5] negative is kept.
        {"north_up.tif", "GTiff", GeoRecipe(30, 20, 3, {500000, 2, 0, 4000000, 0, -2}), 4000000,
         500000, -2, 2, 500000, 4000000, 500060, 3999960},
        // No georeferencing: GDAL's default transform, GT[5] = 1 is negated.
        {"plain.tif", "GTiff", Recipe(30, 20, 1), 0, 0, -1, 1, 0, 0, 30, 20},
        // Positive GT[5]: pixel size negated, bounds from the raw value (south above north).
        {"positive.tif", "GTiff", GeoRecipe(10, 4, 1, {100, 1, 0, 200, 0, 0.5}), 200, 100, -0.5, 1,
         100, 200, 110, 202},
        {"photo.jpg", "JPEG", Recipe(24, 16, 3), 0, 0, -1, 1, 0, 0, 24, 16},
        {"scan.bmp", "BMP", Recipe(21, 9, 3), 0, 0, -1, 1, 0, 0, 21, 9},
        {"erdas.img", "HFA", GeoRecipe(12, 10, 4, {1000, 0.5, 0, 2000, 0, -0.25}), 2000, 1000,
         -0.25, 0.5, 1000, 2000, 1006, 1997.5},
        {"影像 测试.tif", "GTiff", Recipe(8, 8, 3), 0, 0, -1, 1, 0, 0, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(WriteTestImage(path, c.driver, c.recipe));
        CLargeImage img;
        ASSERT_TRUE(img.Open(path));
        // The last case checks that a name with spaces and Chinese characters reaches filePath
        // unchanged.
        EXPECT_EQ(img.filePath, path);
        EXPECT_EQ(img.width, c.recipe.width);
        EXPECT_EQ(img.height, c.recipe.height);
        EXPECT_EQ(img.bandCount, c.recipe.bands);
        EXPECT_DOUBLE_EQ(img.originNorth, c.originNorth);
        EXPECT_DOUBLE_EQ(img.originEast, c.originEast);
        EXPECT_DOUBLE_EQ(img.pixelSizeNorth, c.pixelNorth);
        EXPECT_DOUBLE_EQ(img.pixelSizeEast, c.pixelEast);
        EXPECT_DOUBLE_EQ(img.boundsWest, c.west);
        EXPECT_DOUBLE_EQ(img.boundsNorth, c.north);
        EXPECT_DOUBLE_EQ(img.boundsEast, c.east);
        EXPECT_DOUBLE_EQ(img.boundsSouth, c.south);
        // rowStride is width times bands rounded up to a multiple of 4, for example 30*1 = 30
        // becomes 32 and 21*3 = 63 becomes 64. imageByteSize is that stride times the height.
        EXPECT_EQ(img.rowStride % 4, 0);
        EXPECT_GE(img.rowStride, c.recipe.width * c.recipe.bands);
        EXPECT_LT(img.rowStride, c.recipe.width * c.recipe.bands + 4);
        EXPECT_EQ(img.imageByteSize, static_cast<int64_t>(img.rowStride) * c.recipe.height);
    }
}

// A failed Open after a good one leaves nothing of the first: IsOpen, path and sizes all return to
// empty or zero, and stderr starts with "GDALOpen failed - ".
TEST(LargeImage, FailedSecondOpenLeavesNothingOpen) {
    TempDir dir;
    const std::string good = dir.File("good.tif");
    ASSERT_TRUE(WriteTestImage(good, "GTiff", Recipe(10, 10, 3)));
    ASSERT_TRUE(WriteFileBytes(dir.File("bad.tif"), "this is not a tiff"));
    CLargeImage img;
    ASSERT_TRUE(img.Open(good));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(img.Open(dir.File("bad.tif")));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("GDALOpen failed - ", 0), 0u) << err;
    EXPECT_FALSE(img.IsOpen());
    EXPECT_TRUE(img.filePath.empty());
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.height, 0);
    EXPECT_EQ(img.bandCount, 0);

    // A file that does not exist also fails and writes something to stderr.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(img.Open(dir.File("missing.tif")));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

TEST(LargeImage, SetGeoReferenceStoresFieldsAndHandsOverTransform) {
    TempDir dir;
    const std::string path = dir.File("g.tif");
    ASSERT_TRUE(WriteTestImage(path, "GTiff", Recipe(10, 10, 1)));
    CLargeImage img;
    ASSERT_TRUE(img.Open(path));
    // Arguments run origin north, origin east, pixel size north, pixel size east. They reach the
    // dataset as GT[3], GT[0] and GT[5].
    img.SetGeoReference(4000000, 500000, -2, 2);
    EXPECT_EQ(img.originNorth, 4000000);
    EXPECT_EQ(img.originEast, 500000);
    EXPECT_EQ(img.pixelSizeNorth, -2);
    EXPECT_EQ(img.pixelSizeEast, 2);
    double gt[6] = {};
    img.dataset->GetGeoTransform(gt);
    EXPECT_EQ(gt[0], 500000);
    EXPECT_EQ(gt[3], 4000000);
    EXPECT_EQ(gt[5], -2);
    img.Close();
    EXPECT_FALSE(PathExists(path + ".aux.xml")) << "the image's folder is left as it was";
}

TEST(LargeImage, DatasetUseIsSerialisedAcrossThreads) {
    TempDir dir;
    const std::string path = dir.File("t.tif");
    ASSERT_TRUE(WriteTestImage(path, "GTiff", Recipe(64, 64, 3)));
    CLargeImage img;
    ASSERT_TRUE(img.Open(path));
    // Readers on two threads while a third reopens: every read sees either a whole open
    // dataset or none, never a half-closed one.
    std::atomic<bool> stop{false};
    // Each reader holds Lock across both the null check and RasterIO. The main thread reopens
    // fifty times meanwhile, and any read error fails the test.
    auto reader = [&] {
        std::vector<uint8_t> buf(64 * 64 * 3);
        while (!stop) {
            auto lock = img.Lock();
            if (img.dataset) {
                EXPECT_EQ(CE_None,
                          img.dataset->RasterIO(GF_Read, 0, 0, 64, 64, buf.data(), 64, 64, GDT_Byte,
                                                3, nullptr, 3, 64 * 3, 1, nullptr));
            }
        }
    };
    std::thread r1(reader), r2(reader);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(img.Open(path));
    // stop is atomic, so both readers see it and leave their loops before the joins.
    stop = true;
    r1.join();
    r2.join();
    EXPECT_TRUE(img.IsOpen());
}
