// JPEG files as split sources, in the layouts scanners write: 4:4:4, 4:2:2 and 4:2:0 chroma
// sampling, one and three bands, sizes that are not whole blocks or MCUs, and a progressive
// file. The parallel route's package is the per-tile route's, byte for byte.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <string>

#include "split/SplitJobFixture.h"
#include "support/JpegFiles.h"

namespace {
// Scanned-sheet texture: gradients, fine lines that chroma subsampling blurs, and black blocks
// for the background rule.
uint8_t Sheet(int x, int y, int b) {
    if ((x / 90 + y / 60) % 6 == 0) return 0;
    if ((x + 3 * y) % 17 == 0) return static_cast<uint8_t>(b == 0 ? 20 : 230);
    return static_cast<uint8_t>(SmoothPixel(x, y, b) + (x * 5 + y * 11 + b * 7) % 23);
}

struct RouteRun {
    SplitOutcome outcome;
    Files files;
};

// The split of the JPEG file written by `layout` from `recipe`, by the per-tile route
// (perTile) or the parallel one.
RouteRun SplitJpeg(const ImageRecipe& recipe, const JpegLayout& layout, int deleteBlack,
                   bool perTile) {
    RouteRun r;
    SplitJobFixture job(MakeRecipe(1, 1, recipe.bands), "sheet.jpg");
    EXPECT_TRUE(WriteJpegWithSampling(job.sourcePath, recipe, layout));
    job.image.Close();
    EXPECT_TRUE(job.image.Open(job.sourcePath));
    job.image.deleteBlackBG = deleteBlack;
    job.image.splitPerTileOnly = perTile;
    r.outcome = job.Run();
    r.files = PackageFiles(job.Dir());
    return r;
}
}  // namespace

TEST(JpegSamplingRoute, SamePackageAsThePerTileRoute) {
    struct Case {
        const char* what;
        ImageRecipe recipe;
        JpegLayout layout;
        int deleteBlack;
    };
    const Case cases[] = {
        {"4:4:4, three bands, 1001 x 777", MakeRecipe(1001, 777, 3, Sheet), {1, 1, 85, false}, 0},
        {"4:2:0, three bands, 1037 x 781, black removed", MakeRecipe(1037, 781, 3, Sheet),
         {2, 2, 85, false}, 1},
        {"4:2:2, three bands, 1283 x 523", MakeRecipe(1283, 523, 3, Sheet), {2, 1, 90, false}, 0},
        {"one band, 999 x 1013", MakeRecipe(999, 1013, 1, Sheet), {1, 1, 85, false}, 0},
        {"4:2:0, three bands, narrower than a tile, 211 x 3001", MakeRecipe(211, 3001, 3, Sheet),
         {2, 2, 75, false}, 0},
        // A progressive file: libjpeg holds all its coefficients while it decodes (about
        // 2 bytes a sample), and GDAL decodes it once per read from its top.
        {"progressive 4:2:0, three bands, 1001 x 777", MakeRecipe(1001, 777, 3, Sheet),
         {2, 2, 85, true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RouteRun expected = SplitJpeg(c.recipe, c.layout, c.deleteBlack, true);
        ASSERT_EQ(expected.outcome.end, SplitEnd::Complete) << expected.outcome.reason;
        EXPECT_FALSE(expected.outcome.onePass);
        EXPECT_EQ(expected.outcome.unreadTiles, 0);
        const RouteRun got = SplitJpeg(c.recipe, c.layout, c.deleteBlack, false);
        ASSERT_EQ(got.outcome.end, SplitEnd::Complete) << got.outcome.reason;
        EXPECT_TRUE(got.outcome.onePass);
        EXPECT_EQ(got.outcome.unreadTiles, 0);
        EXPECT_EQ(DifferentFiles(got.files, expected.files), "");
    }
}

// The fixture writes what it is asked for (the header says so, and GDAL reads the file), so
// the cases above are the layouts they name.
TEST(JpegSamplingRoute, FixtureWritesTheLayoutAskedFor) {
    GDALAllRegister();
    TempDir temp;
    const std::string path = temp.File("f.jpg");
    const JpegLayout layouts[] = {{1, 1, 85, false}, {2, 1, 85, false}, {2, 2, 85, false},
                                  {2, 2, 85, true}};
    for (const int bands : {1, 3})
        for (const JpegLayout& asked : layouts) {
            SCOPED_TRACE(std::to_string(bands) + " bands, " + std::to_string(asked.hSampling) +
                         "x" + std::to_string(asked.vSampling) +
                         (asked.progressive ? ", progressive" : ""));
            ASSERT_TRUE(WriteJpegWithSampling(path, MakeRecipe(37, 21, bands, Sheet), asked));
            JpegLayout got;
            int components = 0;
            ASSERT_TRUE(ReadJpegLayout(path, &got, &components));
            EXPECT_EQ(components, bands);
            EXPECT_EQ(got.hSampling, bands == 3 ? asked.hSampling : 1);
            EXPECT_EQ(got.vSampling, bands == 3 ? asked.vSampling : 1);
            EXPECT_EQ(got.progressive, asked.progressive);
            GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
            ASSERT_TRUE(ds);
            EXPECT_EQ(ds->GetRasterXSize(), 37);
            EXPECT_EQ(ds->GetRasterYSize(), 21);
            EXPECT_EQ(ds->GetRasterCount(), bands);
        }
}
