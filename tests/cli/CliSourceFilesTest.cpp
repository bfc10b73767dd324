#include <gtest/gtest.h>

#include <string>

#include "cli/CliTestSupport.h"
#include "platform/FileSystem.h"
#include "support/TestImages.h"
#include "support/WideImage.h"

// The command line turns and cuts 16-bit images as the desktop does, but nobody is asked:
// both commands say on standard error, before the work, that samples above 255 become 255.
TEST(CliWideSamples, SplitAndComputeSayThatSamplesAreClamped) {
    TempDir dir;
    const std::string image = dir.File("wide.tif");
    ASSERT_TRUE(WriteWideTiff(image, 40, 30, 3, GDT_UInt16, true));
    TempDir out;
    CliResult r = RunCli("--lang en split " + ShellQuote(image) + " " + ShellQuote(out.path()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("UInt16"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("255"), std::string::npos) << r.err;

    const std::string plain = dir.File("plain.tif");
    ASSERT_TRUE(WriteWideTiff(plain, 40, 30, 3, GDT_UInt16, false));
    ASSERT_TRUE(WriteFileBytes(plain + ".GCL", kCliControlPoints));
    r = RunCli("--lang en compute " + ShellQuote(plain));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("255"), std::string::npos) << r.err;
}

// An image whose file name holds GBK bytes (copied from Chinese Windows, not valid UTF-8) is
// turned and cut like any other: GDAL is handed the name's bytes as they are.
TEST(CliForeignName, ComputeAndSplitAnImageWithAGbkFileName) {
    TempDir dir;
    const std::string image = dir.File("\xb5\xd8\xcd\xbc.tif");  // 地图 in GBK
    ImageRecipe recipe;
    recipe.width = 40;
    recipe.height = 30;
    recipe.bands = 3;
    ASSERT_TRUE(WriteTestImage(dir.File("plain.tif"), "GTiff", recipe));
    ASSERT_TRUE(MoveFilePath(dir.File("plain.tif"), image));
    ASSERT_TRUE(WriteFileBytes(image + ".GCL", kCliControlPoints));
    CliResult r = RunCli("--lang en compute " + ShellQuote(image));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string turned = dir.File("Rotate_\xb5\xd8\xcd\xbc.tif");
    EXPECT_TRUE(PathExists(turned));
    EXPECT_TRUE(PathExists(turned + ".GCL"));

    TempDir out;
    r = RunCli("--lang en split " + ShellQuote(turned) + " " + ShellQuote(out.path()));
    EXPECT_EQ(r.status, 0) << r.err;
}
