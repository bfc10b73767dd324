/*
 * Checks the pyramid description file written by CLargeImage::WriteGcpFile and the level plan from
 * PlanPyramid. The file is named after the image with its last extension replaced by .GCP. It is
 * CRLF text: a leading 0, the origin north and east, rows and columns with the two pixel sizes,
 * the tile height and width, the level count, and one line per level giving rows, columns and that
 * level's pixel sizes. Most cases fill in the image's fields directly, because the writer needs
 * only those fields and no pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/TilePyramid.h"
#include "platform/FileSystem.h"
#include "raster/LargeImage.h"
#include "support/TestImages.h"

namespace {
// The level lines of a file as "rows x columns" texts, parsed back from the written bytes.
std::vector<std::string> LevelGrids(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The text is split at CRLF; a final piece without CRLF is dropped.
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    std::vector<std::string> grids;
    // The first five lines are the header, so the level lines start at index 5.
    for (size_t i = 5; i < lines.size(); ++i) {
        const size_t c1 = lines[i].find(',');
        const size_t c2 = lines[i].find(',', c1 + 1);
        // The rows and columns are the first two comma-separated fields, joined as rows x columns.
        grids.push_back(lines[i].substr(0, c1) + "x" + lines[i].substr(c1 + 1, c2 - c1 - 1));
    }
    return grids;
}

// An object describing an image of the given size without reading pixels: the writer only
// looks at the fields.
void Describe(CLargeImage& image, const std::string& path, int32_t w, int32_t h) {
    image.filePath = path;
    image.width = w;
    image.height = h;
    image.originNorth = 0;
    image.originEast = 0;
    // The file writes the magnitude of the north size, so -2 later appears as 2.000000000000000.
    image.pixelSizeNorth = -1;
    image.pixelSizeEast = 1;
}
}  // namespace

TEST(GcpFile, GeoTiffFileIsByteExact) {
    TempDir dir;
    ImageRecipe recipe;
    recipe.width = 1000;
    recipe.height = 1000;
    recipe.bands = 1;
    recipe.georeferenced = true;
    // In GDAL's geotransform order this gives origin east 500000.25, pixel width 0.5, origin north
    // 4000000.5 and pixel height -0.5.
    const double gt[6] = {500000.25, 0.5, 0, 4000000.5, 0, -0.5};
    for (int i = 0; i < 6; ++i) recipe.geoTransform[i] = gt[i];
    const std::string path = dir.File("map.tif");
    ASSERT_TRUE(WriteTestImage(path, "GTiff", recipe));
    CLargeImage image;
    ASSERT_TRUE(image.Open(path));
    // Tile sizes are left at their defaults after Open, which the expected 256,256 line shows.
    ASSERT_EQ(image.WriteGcpFile(dir.path()), 1);
    // Level 1 at factor 1.5 covers 1000 / 1.5 = 666.7 pixels, which is 3 tiles of 256, and its
    // pixel size is 0.5 * 1.5 = 0.75.
    EXPECT_EQ(ReadFileBytes(dir.File("map.GCP")),
              "0\r\n"
              "4000000.5000000000,500000.2500000000\r\n"
              "1000,1000,0.500000000000000,0.500000000000000\r\n"
              "256,256\r\n"
              "4\r\n"
              "4,4,0.500000000000000,0.500000000000000\r\n"
              "3,3,0.750000000000000,0.750000000000000\r\n"
              "2,2,1.000000000000000,1.000000000000000\r\n"
              "2,2,1.500000000000000,1.500000000000000\r\n");
}

TEST(GcpFile, UnequalTilesKeepHeightBeforeWidth) {
    // Rows before columns and height before width on every line; sizes that tell them apart.
    TempDir dir;
    CLargeImage image;
    Describe(image, "/data/scan.v2.bmp", 450, 120);
    image.originNorth = 3000.125;
    image.originEast = -20.5;
    image.pixelSizeNorth = -2;
    image.pixelSizeEast = 0.25;
    image.tileWidth = 100;
    image.tileHeight = 50;
    ASSERT_EQ(image.WriteGcpFile(dir.path()), 1);
    // 120 rows of 50-pixel tiles gives 3 tile rows, and 450 columns of 100-pixel tiles gives 5
    // tile columns; the scaled pixel sizes show the factors 1, 1.5, 2, 3 and 4.
    EXPECT_EQ(ReadFileBytes(dir.File("scan.v2.GCP")),
              "0\r\n"
              "3000.1250000000,-20.5000000000\r\n"
              "120,450,2.000000000000000,0.250000000000000\r\n"
              "50,100\r\n"
              "5\r\n"
              "3,5,2.000000000000000,0.250000000000000\r\n"
              "2,3,3.000000000000000,0.375000000000000\r\n"
              "2,3,4.000000000000000,0.500000000000000\r\n"
              "1,2,6.000000000000000,0.750000000000000\r\n"
              "1,2,8.000000000000000,1.000000000000000\r\n");
}

TEST(GcpFile, LevelCountsFollowTheFactorRule) {
    struct Case {
        int32_t w, h;
        std::vector<std::string> grids;  // level lines, rows x columns
    } cases[] = {
        {256, 256, {"1x1"}},
        {257, 256, {"1x2"}},
        {1, 1, {"1x1"}},
        {1000, 1000, {"4x4", "3x3", "2x2", "2x2"}},
        {4000, 3000, {"12x16", "8x11", "6x8", "4x6", "3x4", "2x3", "2x2", "1x2"}},
        // 97,969 tiles at level 0: the factors double from level to level.
        {80000,
         80000,
         {"313x313", "157x157", "79x79", "40x40", "20x20", "10x10", "5x5", "3x3", "2x2"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        CLargeImage image;
        Describe(image, "/somewhere/map.tif", c.w, c.h);
        ASSERT_EQ(image.WriteGcpFile(dir.path()), 1);
        const std::string text = ReadFileBytes(dir.File("map.GCP"));
        EXPECT_EQ(LevelGrids(text), c.grids);
        // The level count line must match the number of level lines.
        EXPECT_NE(text.find("\r\n" + std::to_string(c.grids.size()) + "\r\n"), std::string::npos);
    }
}

TEST(GcpFile, NinetyThousandTilesIsTheLastFineProgression) {
    // One row of tiles: level 1 has 60,000 columns at factor 1.5 and 45,001 at factor 2.
    const auto fine = PlanPyramid(90000 * 256, 256, 256, 256);
    ASSERT_GE(fine.size(), 2u);
    EXPECT_EQ(fine[1].columns, 60000);
    EXPECT_DOUBLE_EQ(fine[1].factor, 1.5);
    const auto coarse = PlanPyramid(90001 * 256, 256, 256, 256);
    ASSERT_GE(coarse.size(), 2u);
    EXPECT_EQ(coarse[1].columns, 45001);
    EXPECT_DOUBLE_EQ(coarse[1].factor, 2.0);
}

TEST(GcpFile, FileNameComesFromTheImageName) {
    struct Case {
        const char* imagePath;
        const char* gcpName;
    } cases[] = {
        {"/d/map.tif", "map.GCP"},
        {"/d/archive.2024.img", "archive.2024.GCP"},
        {"/d/folder.with.dots/scan", "scan.GCP"},
        {"photo.jpg", "photo.GCP"},
        {"/d/影像.tif", "影像.GCP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imagePath);
        TempDir dir;
        CLargeImage image;
        Describe(image, c.imagePath, 300, 300);
        ASSERT_EQ(image.WriteGcpFile(dir.path()), 1);
        EXPECT_TRUE(PathExists(dir.File(c.gcpName)));
    }
}

TEST(GcpFile, ReplacesAnOlderFile) {
    TempDir dir;
    // The old file is longer than the new one, so the exact comparison also shows it is truncated
    // rather than partly overwritten.
    const std::string old(5000, 'x');
    ASSERT_TRUE(WriteFileBytes(dir.File("map.GCP"), old));
    CLargeImage image;
    Describe(image, "/d/map.tif", 256, 256);
    ASSERT_EQ(image.WriteGcpFile(dir.path()), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("map.GCP")),
              "0\r\n0.0000000000,0.0000000000\r\n256,256,1.000000000000000,1.000000000000000\r\n"
              "256,256\r\n1\r\n1,1,1.000000000000000,1.000000000000000\r\n");
}

TEST(GcpFile, FailuresReturnZeroAndLeaveNoFile) {
    TempDir dir;
    CLargeImage image;
    Describe(image, "/d/map.tif", 300, 200);
    // A folder that does not exist returns 0 and is not created.
    EXPECT_EQ(image.WriteGcpFile(dir.File("missing")), 0);
    EXPECT_FALSE(PathExists(dir.File("missing")));

    // A tile size of 0 has no pyramid at all.
    image.tileWidth = 0;
    EXPECT_EQ(image.WriteGcpFile(dir.path()), 0);
    EXPECT_FALSE(PathExists(dir.File("map.GCP")));
    image.tileWidth = 256;
    // A negative tile height is refused like a zero width, and no file is left behind.
    image.tileHeight = -256;
    EXPECT_EQ(image.WriteGcpFile(dir.path()), 0);
    EXPECT_FALSE(PathExists(dir.File("map.GCP")));
}
