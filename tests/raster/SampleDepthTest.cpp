/*
 * Checks the reporting of samples wider than 8 bits. WideSampleTypeName gives the GDAL type name
 * for a wide image and the empty string for an 8-bit or closed one. WideSampleNote is empty
 * exactly when that name is. The console compute command warns that values above 255 are clamped,
 * yet still exits 0.
 */
#include <gtest/gtest.h>

#include "cli/CliTestSupport.h"
#include "raster/LargeImage.h"
#include "raster/SampleDepth.h"
#include "support/TestImages.h"
#include "support/WideImage.h"

TEST(SampleDepth, WiderThanEightBitsIsNamedAndEightBitIsNot) {
    TempDir dir;
    struct Case {
        GDALDataType type;
        const char* name;
    } cases[] = {
        {GDT_Byte, ""}, {GDT_UInt16, "UInt16"}, {GDT_Int16, "Int16"}, {GDT_Float32, "Float32"}};
    // The Byte case expects an empty name, so its note must also be empty; every other type must
    // give a note.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string("img") + c.name + ".tif");
        ASSERT_TRUE(WriteWideTiff(path, 8, 4, 3, c.type, false));
        CLargeImage image;
        ASSERT_TRUE(image.Open(path));
        EXPECT_EQ(WideSampleTypeName(image), c.name);
        EXPECT_EQ(WideSampleNote(image).empty(), *c.name == '\0');
    }
    CLargeImage closed;
    EXPECT_EQ(WideSampleTypeName(closed), "");
}

// Turning a 16-bit image from the console says first that its samples are clamped.
TEST(SampleDepth, ComputeOnASixteenBitImageSaysSamplesAreClamped) {
    TempDir dir;
    const std::string image = dir.File("deep.tif");
    ASSERT_TRUE(WriteWideTiff(image, 40, 30, 1, GDT_UInt16, false));
    // The .GCL beside the image holds a pixel-size line and two control points, so compute has its
    // input and is expected to exit 0 with the warnings on stderr.
    ASSERT_TRUE(WriteFileBytes(image + ".GCL",
                               "PIXELSIZE:40, 30,\r\nCORRECTTYPE:CONTROLPOINT\r\n"
                               "CTRLPOINT:1,A,0,0,1000.000,5000.000,0.000,0.000,\r\n"
                               "CTRLPOINT:1,B,39,0,961.000,5068.000,0.000,0.000,\r\n"));
    const CliResult r = RunCli("--lang en compute " + ShellQuote(image));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("samples wider than 8 bits (UInt16)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("samples above 255 are written as 255"), std::string::npos) << r.err;
}
