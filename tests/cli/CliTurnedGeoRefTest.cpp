// The turned image and a level mosaic of its package are placed alike: GDAL reads the same
// geotransform from Rotate_<name>.tif as from `extract --mosaic` of its level 0.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>

#include "cli/CliTestSupport.h"
#include "support/TestImages.h"

namespace {
bool GeoTransformOf(const std::string& path, double gt[6]) {
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    return ds && ds->GetGeoTransform(gt) == CE_None;
}
}  // namespace

TEST(CliTurnedGeoReference, TurnedImageAndLevelMosaicAgree) {
    TempDir dir;
    const std::string image = dir.File("s.tif");
    ASSERT_TRUE(WriteTestImage(image, "GTiff", MakeRecipe(400, 300, 3)));
    const std::string q = ShellQuote(image);
    ASSERT_EQ(RunCli("points " + q +
                     " --add A 10 10 4000000 500000 --add B 390 20 3999950 500760"
                     " --add C 200 290 3999400 500420")
                  .status,
              0);
    const CliResult compute = RunCli("compute --quiet " + q);
    ASSERT_EQ(compute.status, 0) << compute.err;
    const std::string turned = dir.File("Rotate_s.tif");
    const std::string packages = dir.File("out");
    ASSERT_EQ(RunCli("split --quiet " + ShellQuote(turned) + " " + ShellQuote(packages)).status, 0);
    const std::string mosaic = dir.File("level0.tif");
    const CliResult extract = RunCli("extract " + ShellQuote(packages + "/Rotate_s") +
                                     " --level=0 --mosaic " + ShellQuote(mosaic));
    ASSERT_EQ(extract.status, 0) << extract.err;

    double a[6], b[6];
    ASSERT_TRUE(GeoTransformOf(turned, a));
    ASSERT_TRUE(GeoTransformOf(mosaic, b));
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], b[i], 1e-6 * std::max(1.0, std::fabs(a[i]))) << i;
    EXPECT_NEAR(a[1], 2.04, 0.01);  // about the points' 2 m per pixel, north-up
    EXPECT_EQ(a[2], 0.0);
    EXPECT_EQ(a[4], 0.0);
}
