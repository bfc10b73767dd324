// The parallel route of the turned-image writer against the single-threaded one: the files
// must be the same byte for byte, on every path (whole source, strips with one window, strips
// whose window is read in chunks) and in every format the writer can produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "raster/LargeImage.h"
#include "support/TestImages.h"
#include "support/TurnRule.h"

namespace {
struct Route {
    bool singleThreaded;
    std::string bytes;
    int32_t width = 0, height = 0;
};

// Turns the image at path with one route and returns the output file's bytes.
Route Turn(const std::string& path, const std::string& folder, const std::string& output,
           double angle, uint64_t budget, bool singleThreaded) {
    Route r{singleThreaded, {}};
    CLargeImage image;
    EXPECT_TRUE(image.Open(path));
    image.rotateBufferBudget = budget;
    image.rotateSingleThreaded = singleThreaded;
    EXPECT_EQ(image.WriteRotatedImage(folder, angle), 1) << image.rotateError;
    EXPECT_EQ(image.rotatedOutputPath, folder + "/" + output);
    r.bytes = ReadFileBytes(folder + "/" + output);
    r.width = image.width;
    r.height = image.height;
    return r;
}
// GDAL's BMP writer leaves the padding at the end of each row of a single-band file
// uninitialised (heap contents), whichever route or thread writes it; those bytes are set
// to 0 before files are compared.
std::string WithoutRowPadding(std::string bmp, int width) {
    if (bmp.size() < 14) return bmp;
    uint32_t offset = 0;
    for (int k = 3; k >= 0; --k) offset = offset << 8 | static_cast<uint8_t>(bmp[10 + k]);
    const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    for (size_t row = offset; row + stride <= bmp.size(); row += stride)
        for (size_t k = static_cast<size_t>(width); k < stride; ++k) bmp[row + k] = 0;
    return bmp;
}
}  // namespace

TEST(RotatedImageRoutes, BothRoutesWriteTheSameFile) {
    struct Case {
        const char* source;
        const char* driver;
        int w, h, bands;
        const char* output;
    } cases[] = {
        {"map.tif", "GTiff", 97, 61, 3, "Rotate_map.tif"},
        {"gray.tif", "GTiff", 83, 70, 1, "Rotate_gray.tif"},
        {"rgba.tif", "GTiff", 64, 90, 4, "Rotate_rgba.tif"},
        {"map.img", "HFA", 75, 52, 4, "Rotate_map.img"},
        {"gray.bmp", "BMP", 71, 40, 1, "Rotate_gray.bmp"},
        {"map.bmp", "BMP", 66, 59, 3, "Rotate_map.bmp"},
        {"map.jpg", "JPEG", 80, 48, 3, "Rotate_map.jpg"},
    };
    const double angles[] = {30, -12.5, 90, 147};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File(c.source);
        ASSERT_TRUE(WriteTestImage(path, c.driver, MakeRecipe(c.w, c.h, c.bands)));
        const uint64_t sourceBytes = static_cast<uint64_t>(c.w) * c.h * c.bands;
        for (double angle : angles) {
            const TurnFrame f = TurnFrameFor(c.w, c.h, angle);
            const uint64_t row = static_cast<uint64_t>(c.bands) * f.w;
            const uint64_t widest = static_cast<uint64_t>(c.bands) * std::max<int64_t>(c.w, f.w);
            // Whole image in one block; whole source with many small blocks; strips whose
            // window fits; strips of single rows whose windows are read in chunks.
            for (uint64_t budget :
                 {uint64_t{268435456}, std::max(sourceBytes, row * 3), widest * 8, widest}) {
                SCOPED_TRACE(testing::Message()
                             << c.source << " at " << angle << " budget " << budget);
                const Route serial = Turn(path, dir.path(), c.output, angle, budget, true);
                const Route parallel = Turn(path, dir.path(), c.output, angle, budget, false);
                ASSERT_FALSE(serial.bytes.empty());
                EXPECT_EQ(parallel.width, serial.width);
                EXPECT_EQ(parallel.height, serial.height);
                if (std::string(c.driver) == "BMP" && c.bands == 1)
                    EXPECT_TRUE(WithoutRowPadding(parallel.bytes, parallel.width) ==
                                WithoutRowPadding(serial.bytes, serial.width));
                else
                    EXPECT_TRUE(parallel.bytes == serial.bytes);
            }
        }
    }
}

// The parallel route against the rule itself: on a tall image whose blocks of rows reuse the
// ring of buffers many times, and on a source whose file can no longer be opened a second
// time (removed after the image was opened), which is then read through the image's dataset.
TEST(RotatedImageRoutes, ParallelRouteFollowsTheRule) {
    struct Case {
        const char* what;
        int w, h;
        double angle;
        uint64_t budget;
        bool removeFile;
    } cases[] = {
        {"tall", 300, 2000, 21.5, 300 * 2000 * 3, false},  // blocks of a few hundred rows
        {"gone", 90, 70, 33, 268435456, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string name = std::string(c.what) + ".tif";
        ASSERT_TRUE(WriteTestImage(dir.File(name), "GTiff", MakeRecipe(c.w, c.h, 3)));
        const PixelRaster expected = TurnByRule(ReadRaster(dir.File(name)), c.angle);
        CLargeImage image;
        ASSERT_TRUE(image.Open(dir.File(name)));
        if (c.removeFile) {
            ASSERT_EQ(std::remove(dir.File(name).c_str()), 0);
        }
        image.rotateBufferBudget = c.budget;
        ASSERT_EQ(image.WriteRotatedImage(dir.path(), c.angle), 1) << image.rotateError;
        const PixelRaster got = ReadRaster(dir.File("Rotate_" + name));
        EXPECT_EQ(got.w, expected.w);
        EXPECT_EQ(got.h, expected.h);
        EXPECT_TRUE(got.pixels == expected.pixels);
    }
}
