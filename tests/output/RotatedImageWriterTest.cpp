/*
 * Tests that CLargeImage::WriteRotatedImage turns an opened raster by an angle in degrees and
 * writes the result as "Rotate_<source name>" in a given folder. Each test builds a source with
 * WriteTestImage and reads it back with ReadRaster. It then opens it in a CLargeImage and may set
 * rotateBufferBudget, rotateLargeOutputLimit or rotateSingleThreaded before the write. It checks
 * the return value (1 on success, 0 on failure), rotateError, rotatedOutputPath, the image's width
 * and height, the output's driver, and the folder's file list. Pixels are compared with
 * TurnByRule, the reference turning rule, exactly for every format except lossy JPEG.
 */
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "raster/LargeImage.h"
#include "support/FolderFiles.h"
#include "support/TestImages.h"
#include "support/TurnRule.h"

namespace {
// Sample values below 255, so that every 255 in an output is fill.
uint8_t NoWhite(int x, int y, int b) { return PatternPixel(x, y, b) % 255; }

// Values grow slowly with x, y and band, so neighbouring pixels are close. For a 30 x 20 image the
// largest value is 29*3 + 19*2 + 3*30 = 215, so the cast never wraps.
uint8_t Smooth(int x, int y, int b) { return static_cast<uint8_t>(x * 3 + y * 2 + b * 30); }

// Every recipe samples NoWhite unless a test replaces the pixel function. This is what lets a 255
// anywhere in an output be read as fill.
ImageRecipe Recipe(int w, int h, int bands) {
    ImageRecipe s;
    s.width = w;
    s.height = h;
    s.bands = bands;
    s.pixel = NoWhite;
    return s;
}

// Returns the driver name GDAL chooses from the file's content, or an empty string when it cannot
// be opened. This shows what format was written, whatever the extension says.
std::string DriverOf(const std::string& path) {
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    return ds ? ds->GetDriver()->GetDescription() : std::string();
}

// Samples are interleaved per pixel at (y*w + x)*bands + b. For example, 3 bands, w = 10 and pixel
// (2,1) gives indices 36 to 38. The size_t cast keeps the product from overflowing int on large
// rasters.
bool AllBandsAre(const PixelRaster& r, int x, int y, uint8_t v) {
    for (int b = 0; b < r.bands; ++b)
        if (r.pixels[(static_cast<size_t>(y) * r.w + x) * r.bands + b] != v) return false;
    return true;
}
}  // namespace

// Crosses sizes with a single row, a single column and one pixel against exact quarter turns, a
// half turn and oblique angles. Each pair is checked under three buffer budgets, so every reading
// path must give the same bytes as the rule.
TEST(RotatedImage, MatchesTheSamplingRuleOnEveryPath) {
    struct Size {
        int w, h, bands;
    } sizes[] = {{7, 5, 1},  {16, 9, 3}, {9, 13, 4}, {1, 10, 3},
                 {12, 1, 1}, {1, 1, 3},  {2, 1, 1},  {61, 47, 3}};
    const double angles[] = {0, 90, -90, 45, 17.3, -123.7, 180};
    TempDir dir;
    for (const Size& sz : sizes) {
        const std::string path = dir.File("src.tif");
        ASSERT_TRUE(WriteTestImage(path, "GTiff", Recipe(sz.w, sz.h, sz.bands)));
        const PixelRaster src = ReadRaster(path);
        for (double angle : angles) {
            const PixelRaster expected = TurnByRule(src, angle);
            // The longest row, counted as samples, of the source or the turned image. If a 16 x 9
            // x 3 source turns 90 degrees into a width of 9, widest is 3 * 16 = 48, giving budgets
            // of 96 and 48.
            const uint64_t widest = static_cast<uint64_t>(sz.bands) * std::max(sz.w, expected.w);
            // Default budget (whole image), then strips of two rows read in chunks of at
            // least two rows, then single rows read one source row at a time.
            for (uint64_t budget : {uint64_t{268435456}, 2 * widest, widest}) {
                SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << "x" << sz.bands << " at "
                                                << angle << " budget " << budget);
                CLargeImage image;
                ASSERT_TRUE(image.Open(path));
                // The budget is set after Open and before the write, which is when
                // WriteRotatedImage reads it.
                image.rotateBufferBudget = budget;
                // rotateError is streamed only to explain a failed assertion.
                ASSERT_EQ(image.WriteRotatedImage(dir.path(), angle), 1) << image.rotateError;
                EXPECT_EQ(image.rotatedOutputPath, dir.File("Rotate_src.tif"));
                // On success the image's width and height become the turned size. The failure test
                // shows they stay as they were when the write fails.
                EXPECT_EQ(image.width, expected.w);
                EXPECT_EQ(image.height, expected.h);
                const PixelRaster got = ReadRaster(dir.File("Rotate_src.tif"));
                ASSERT_EQ(got.w, expected.w);
                ASSERT_EQ(got.h, expected.h);
                ASSERT_EQ(got.bands, sz.bands);
                // Whole byte vectors are compared, so not one sample may differ from the rule.
                EXPECT_TRUE(got.pixels == expected.pixels);
            }
        }
    }
}

TEST(RotatedImage, QuarterTurnsAndStraightCopies) {
    TempDir dir;
    const std::string path = dir.File("map.tif");
    ASSERT_TRUE(WriteTestImage(path, "GTiff", Recipe(23, 14, 3)));
    const PixelRaster src = ReadRaster(path);

    CLargeImage image;
    ASSERT_TRUE(image.Open(path));
    // The image is reopened before each later turn because a successful write leaves width and
    // height at the turned size. All runs write over the same "Rotate_map.tif".
    ASSERT_EQ(image.WriteRotatedImage(dir.path(), 0), 1);
    EXPECT_TRUE(ReadRaster(dir.File("Rotate_map.tif")).pixels == src.pixels);

    for (double angle : {90.0, -90.0}) {
        SCOPED_TRACE(angle);
        ASSERT_TRUE(image.Open(path));
        ASSERT_EQ(image.WriteRotatedImage(dir.path(), angle), 1);
        const PixelRaster got = ReadRaster(dir.File("Rotate_map.tif"));
        EXPECT_EQ(got.w, 14);
        EXPECT_EQ(got.h, 23);
        // NoWhite keeps every source sample below 255. A quarter turn maps each output pixel onto
        // a source pixel, so no fill may appear.
        for (uint8_t v : got.pixels) ASSERT_NE(v, 255);
    }

    ASSERT_TRUE(image.Open(path));
    ASSERT_EQ(image.WriteRotatedImage(dir.path(), 45), 1);
    const PixelRaster turned = ReadRaster(dir.File("Rotate_map.tif"));
    // At 45 degrees the four corners of the turned image's bounding box lie outside the turned
    // source, so all bands there are fill. The centre lies inside, so it is not.
    for (auto [x, y] : {std::pair<int, int>{0, 0},
                        {turned.w - 1, 0},
                        {0, turned.h - 1},
                        {turned.w - 1, turned.h - 1}})
        EXPECT_TRUE(AllBandsAre(turned, x, y, 255)) << x << "," << y;
    EXPECT_FALSE(AllBandsAre(turned, turned.w / 2, turned.h / 2, 255));
}

TEST(RotatedImage, EachFormatTakesItsRoute) {
    struct Case {
        const char* source;
        const char* driver;
        int bands;
        const char* output;
        const char* outputDriver;
        bool exact;  // JPEG is lossy
    } cases[] = {
        {"map.tif", "GTiff", 3, "Rotate_map.tif", "GTiff", true},
        {"map.img", "HFA", 4, "Rotate_map.img", "HFA", true},
        {"map.bmp", "BMP", 3, "Rotate_map.bmp", "BMP", true},
        {"gray.bmp", "BMP", 1, "Rotate_gray.bmp", "BMP", true},
        {"map.jpg", "JPEG", 3, "Rotate_map.jpg", "JPEG", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TempDir dir;
        const std::string path = dir.File(c.source);
        ImageRecipe recipe = Recipe(30, 20, c.bands);
        recipe.pixel = Smooth;  // keeps JPEG's losses small
        ASSERT_TRUE(WriteTestImage(path, c.driver, recipe));
        // A leftover of an earlier run under the temporary name goes first.
        ASSERT_TRUE(WriteFileBytes(dir.File("Rotate_map.tif.old"), "x"));
        if (std::string(c.driver) == "JPEG") {
            ASSERT_TRUE(WriteFileBytes(dir.File("Rotate_map.tif"), "old"));
        }
        const std::vector<std::string> before = FilesIn(dir.path());

        CLargeImage image;
        ASSERT_TRUE(image.Open(path));
        ASSERT_EQ(image.WriteRotatedImage(dir.path(), 17.3), 1) << image.rotateError;
        EXPECT_EQ(image.rotatedOutputPath, dir.File(c.output));
        // The driver is read from the file's content, so the output's format is checked and not
        // only its name.
        EXPECT_EQ(DriverOf(dir.File(c.output)), c.outputDriver);

        // Only the source, the output and the planted leftover may remain, so no temporary or side
        // file is allowed. The list is sorted to match the listing it is compared with.
        std::vector<std::string> expectedFiles = {c.source, c.output, "Rotate_map.tif.old"};
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(FilesIn(dir.path()), expectedFiles);

        const PixelRaster expected = TurnByRule(ReadRaster(path), 17.3);
        const PixelRaster got = ReadRaster(dir.File(c.output));
        ASSERT_EQ(got.w, expected.w);
        ASSERT_EQ(got.h, expected.h);
        ASSERT_EQ(got.bands, c.bands);
        if (c.exact) {
            EXPECT_TRUE(got.pixels == expected.pixels);
        } else {
            double sum = 0;
            for (size_t k = 0; k < got.pixels.size(); ++k)
                sum += std::abs(int(got.pixels[k]) - int(expected.pixels[k]));
            // The mean absolute difference per sample must stay under 8 of 255 levels.
            EXPECT_LT(sum / got.pixels.size(), 8.0);
        }
    }
}

// With rotateLargeOutputLimit lowered to 100, a turned 30 x 20 three-band JPEG or BMP is written
// as a GeoTIFF named "Rotate_map.tif". No file with the source's own extension is made. The pixels
// then match the rule exactly, even for a JPEG source, because the rule is applied to the decoded
// source.
TEST(RotatedImage, LargeOutputsOfOtherFormatsBecomeGeoTiff) {
    for (const char* name : {"map.jpg", "map.bmp"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.File(name);
        ASSERT_TRUE(WriteTestImage(
            path, std::string(name).find(".jpg") != std::string::npos ? "JPEG" : "BMP",
            Recipe(30, 20, 3)));
        CLargeImage image;
        ASSERT_TRUE(image.Open(path));
        image.rotateLargeOutputLimit = 100;
        ASSERT_EQ(image.WriteRotatedImage(dir.path(), 30), 1) << image.rotateError;
        EXPECT_EQ(image.rotatedOutputPath, dir.File("Rotate_map.tif"));
        EXPECT_EQ(DriverOf(dir.File("Rotate_map.tif")), "GTiff");
        EXPECT_FALSE(PathExists(dir.File(std::string("Rotate_") + name)));
        EXPECT_TRUE(ReadRaster(dir.File("Rotate_map.tif")).pixels ==
                    TurnByRule(ReadRaster(path), 30).pixels);
    }
}

// Every case must return 0 and set rotateError. It must also leave rotatedOutputPath empty, keep
// the 40 x 30 size, and leave the folder holding only the source. Budget 50 is below one turned
// row of a 40-pixel three-band image.
TEST(RotatedImage, FailuresAreReportedAndLeaveNoOutput) {
    TempDir dir;
    struct Case {
        const char* name;    // the source file as named on disk (GeoTIFF content)
        const char* folder;  // output folder inside dir; null for dir itself
        uint64_t budget;
        const char* what;
    } cases[] = {
        {"scan.tiff", nullptr, 268435456ULL, "extension naming no driver"},
        {"scan", nullptr, 268435456ULL, "no extension"},
        {"scan.aig", nullptr, 268435456ULL, "driver that can neither create nor copy"},
        {"scan.tif", "missing", 268435456ULL, "output folder that does not exist"},
        {"scan.tif", nullptr, 50, "turned row longer than the buffer budget"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        const std::string path = work.File(c.name);
        ASSERT_TRUE(WriteTestImage(path, "GTiff", Recipe(40, 30, 3)));
        CLargeImage image;
        ASSERT_TRUE(image.Open(path));
        image.rotateBufferBudget = c.budget;
        // A null folder means the work folder itself. "missing" names a folder that is never
        // created, and the file-list check shows the write does not create it either.
        const std::string folder = c.folder ? work.File(c.folder) : work.path();
        EXPECT_EQ(image.WriteRotatedImage(folder, 30), 0);
        EXPECT_FALSE(image.rotateError.empty());
        EXPECT_TRUE(image.rotatedOutputPath.empty());
        EXPECT_EQ(image.width, 40);
        EXPECT_EQ(image.height, 30);
        EXPECT_EQ(FilesIn(work.path()), std::vector<std::string>{c.name});
    }
    // BMP holds one or three bands: creating a four-band one fails.
    {
        TempDir work;
        ASSERT_TRUE(WriteTestImage(work.File("four.tif"), "GTiff", Recipe(10, 10, 4)));
        // The ".bmp" file holds GeoTIFF bytes, so it opens as a four-band image while the output
        // format follows the extension.
        ASSERT_TRUE(std::filesystem::copy_file(work.File("four.tif"), work.File("four.bmp")));
        std::filesystem::remove(work.File("four.tif"));
        CLargeImage image;
        ASSERT_TRUE(image.Open(work.File("four.bmp")));
        EXPECT_EQ(image.WriteRotatedImage(work.path(), 10), 0);
        EXPECT_EQ(FilesIn(work.path()), std::vector<std::string>{"four.bmp"});
    }
    // Nothing open.
    CLargeImage closed;
    // Never opened, so there is no source to turn.
    EXPECT_EQ(closed.WriteRotatedImage(dir.path(), 10), 0);
    EXPECT_FALSE(closed.rotateError.empty());
}

TEST(RotatedImage, ReadFailureLeavesNoPartialFile) {
    // The source is cut short after it was opened, so reading its pixels fails.
    for (uint64_t budget : {uint64_t{268435456}, uint64_t{4000}}) {
        SCOPED_TRACE(budget);
        TempDir dir;
        const std::string path = dir.File("cut.tif");
        ImageRecipe recipe = Recipe(200, 150, 3);
        ASSERT_TRUE(WriteTestImage(path, "GTiff", recipe));
        CLargeImage image;
        ASSERT_TRUE(image.Open(path));
        // The source is truncated to 600 bytes after Open has read its header, so the later pixel
        // reads fail.
        std::filesystem::resize_file(path, 600);
        image.rotateBufferBudget = budget;
        EXPECT_EQ(image.WriteRotatedImage(dir.path(), 20), 0);
        EXPECT_FALSE(image.rotateError.empty());
        EXPECT_FALSE(PathExists(dir.File("Rotate_cut.tif")));
    }
}

// The direction of a turn, worked out by hand on a 3 x 2 picture
//   a b c
//   d e f
// +90 degrees gives the 2 x 3 picture "d a / e b / f c" (a clockwise quarter turn), -90
// degrees gives "c f / b e / a d". Both routes and the JPEG-free formats agree.
TEST(RotatedImage, QuarterTurnsOfAThreeByTwoPictureByHand) {
    // Gives a = 10 through f = 60 in reading order. For example, e at (1,1) is 10 * (1 + 1 + 3) =
    // 50.
    const auto letters = [](int x, int y, int) {
        return static_cast<uint8_t>(10 * (1 + x + 3 * y));
    };
    struct Case {
        double angle;
        std::vector<uint8_t> expect;  // rows of the 2 x 3 output, top first
    } cases[] = {
        {90, {40, 10, 50, 20, 60, 30}},
        {-90, {30, 60, 20, 50, 10, 40}},
    };
    for (const Case& c : cases)
        for (const bool single : {true, false}) {
            SCOPED_TRACE(std::to_string(c.angle) + (single ? " single" : " parallel"));
            TempDir dir;
            const std::string path = dir.File("p.tif");
            ASSERT_TRUE(WriteTestImage(path, "GTiff", MakeRecipe(3, 2, 1, letters)));
            CLargeImage image;
            ASSERT_TRUE(image.Open(path));
            // Both the single-threaded and the parallel path must give the hand-worked result.
            image.rotateSingleThreaded = single;
            ASSERT_EQ(image.WriteRotatedImage(dir.path(), c.angle), 1) << image.rotateError;
            int w = 0, h = 0;
            // ReadAllPixels returns the samples row by row and reports the size through w and h.
            EXPECT_EQ(ReadAllPixels(dir.File("Rotate_p.tif"), &w, &h), c.expect);
            EXPECT_EQ(w, 2);
            EXPECT_EQ(h, 3);
        }
}

// The previous turned image keeps its name until the new one is complete: a failed run
// leaves it as it was and no partial file, and a finished one replaces it and drops a side
// file that would give it a georeferencing.
TEST(RotatedImage, ThePreviousImageIsReplacedOnlyWhenTheNewOneIsComplete) {
    TempDir dir;
    const std::string path = dir.File("map.tif");
    ASSERT_TRUE(WriteTestImage(path, "GTiff", Recipe(120, 90, 3)));
    const std::string previous = "previous turned image";
    ASSERT_TRUE(WriteFileBytes(dir.File("Rotate_map.tif"), previous));
    {
        CLargeImage cut;
        ASSERT_TRUE(cut.Open(path));
        // The full bytes are kept so the source can be restored for the successful run after this
        // one.
        const std::string full = ReadFileBytes(path);
        std::filesystem::resize_file(path, 600);  // reading the pixels fails
        EXPECT_EQ(cut.WriteRotatedImage(dir.path(), 20), 0);
        EXPECT_EQ(ReadFileBytes(dir.File("Rotate_map.tif")), previous);
        // A failed run leaves no temporary file such as "Rotate_map.partial.tif", and the previous
        // output keeps its bytes.
        EXPECT_FALSE(PathExists(dir.File("Rotate_map.partial.tif")));
        ASSERT_TRUE(WriteFileBytes(path, full));
    }
    // This side file gives the old output a GeoTransform. After a successful write the file list
    // shows it removed.
    ASSERT_TRUE(WriteFileBytes(dir.File("Rotate_map.tif.aux.xml"),
                               "<PAMDataset><GeoTransform>1, 2, 0, 3, 0, -2</GeoTransform>"
                               "</PAMDataset>\n"));
    CLargeImage image;
    ASSERT_TRUE(image.Open(path));
    ASSERT_EQ(image.WriteRotatedImage(dir.path(), 20), 1) << image.rotateError;
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"Rotate_map.tif", "map.tif"}));
    GDALDatasetUniquePtr turned(
        GDALDataset::Open(dir.File("Rotate_map.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_TRUE(turned);
    double gt[6];
    // GetGeoTransform returns an error when the dataset has no georeferencing, which is what the
    // new output must have.
    EXPECT_NE(turned->GetGeoTransform(gt), CE_None) << "the turned image has no georeferencing";
}
