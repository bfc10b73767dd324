/*
 * Runs the sample command and checks through GDAL what it wrote: the size, the band count, enough
 * distinct colours to be a map, and a north-up geotransform. It then checks that bad arguments
 * give usage status 2 and an unwritable path gives status 1.
 */
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <set>

#include "cli/CliTestSupport.h"
#include "support/TestImages.h"

TEST(CliSample, WritesAGeoreferencedMapOfTheRequestedSize) {
    TempDir dir;
    const std::string path = dir.File("sample.tif");
    CliResult r = RunCli("sample " + ShellQuote(path) + " 300 200");
    ASSERT_EQ(r.status, 0) << r.err;

    int w = 0, h = 0, bands = 0;
    const std::vector<uint8_t> px = ReadAllPixels(path, &w, &h, &bands);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(bands, 3);
    // A map, not a blank: many distinct colours.
    std::set<uint32_t> colours;
    // Each RGB pixel is packed into one 24-bit value; the bound i + 2 < size stops before any
    // partial pixel.
    for (size_t i = 0; i + 2 < px.size(); i += 3)
        colours.insert(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
    EXPECT_GT(colours.size(), 50u);

    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_TRUE(ds);
    double gt[6];
    ASSERT_EQ(ds->GetGeoTransform(gt), CE_None);
    EXPECT_DOUBLE_EQ(gt[0], 500000);
    EXPECT_DOUBLE_EQ(gt[1], 8);  // 2400 m over 300 pixels
    EXPECT_DOUBLE_EQ(gt[3], 4000000);
    EXPECT_DOUBLE_EQ(gt[5], -8);
}

TEST(CliSample, RefusesBadArguments) {
    TempDir dir;
    const std::string out = ShellQuote(dir.File("s.tif"));
    // The cases are: no path, a zero width, a missing height, and a non-numeric width.
    for (const std::string& args : {std::string("sample"), "sample " + out + " 0 10",
                                    "sample " + out + " 10", "sample " + out + " 10x 10"}) {
        CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 2) << args;
    }
    CliResult r = RunCli("sample " + ShellQuote(dir.File("no/such/folder/s.tif")));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
}
