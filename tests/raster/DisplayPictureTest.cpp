#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "raster/LargeImage.h"
#include "support/TestImages.h"

namespace {
struct OpenImage {
    TempDir dir;
    CLargeImage image;
    explicit OpenImage(const ImageRecipe& recipe) {
        const std::string path = dir.File("img.tif");
        EXPECT_TRUE(WriteTestImage(path, "GTiff", recipe));
        EXPECT_TRUE(image.Open(path));
    }
};

// GDAL's own resampling of the whole raster into w x h, top-down, bands in file order.
std::vector<uint8_t> GdalResampled(CLargeImage& img, int w, int h) {
    std::vector<uint8_t> buf(static_cast<size_t>(w) * h * img.bandCount);
    auto lock = img.Lock();
    EXPECT_EQ(img.dataset->RasterIO(GF_Read, 0, 0, img.width, img.height, buf.data(), w, h,
                                    GDT_Byte, img.bandCount, nullptr, img.bandCount,
                                    static_cast<GSpacing>(w) * img.bandCount, 1, nullptr),
              CE_None);
    return buf;
}

struct Target {
    std::vector<uint32_t> pixels;
    DisplayTarget t;
    Target(int w, int h, uint32_t fill) : pixels(static_cast<size_t>(w) * h, fill) {
        t.pixels = pixels.data();
        t.width = w;
        t.height = h;
        t.bytesPerLine = static_cast<int64_t>(w) * 4;
    }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * t.width + x]; }
};

uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | r << 16 | g << 8 | b; }
}  // namespace

// Header, stride, padding and byte order of the picture for the sizes that matter.
TEST(DisplayPicture, LayoutFollowsBandCountAndScale) {
    struct Case {
        int width, height, bands;
        double scale;
        int w, h, stride;
        uint16_t bits;
    } cases[] = {
        {1001, 600, 3, 0.5, 500, 300, 1500, 24},  // rows already a multiple of 4
        {1001, 600, 1, 0.5, 500, 300, 500, 8},    // one band, no padding
        {1001, 600, 1, 0.502, 502, 301, 504, 8},  // two padding bytes per row
        {10, 6, 4, 1.0, 10, 6, 40, 32},           // four bands: 32-bit pixels
        {11, 6, 2, 1.0, 11, 6, 24, 16},           // two bands: 16-bit pixels, padded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << "x" << c.bands << " @" << c.scale);
        OpenImage f(MakeRecipe(c.width, c.height, c.bands));
        ASSERT_TRUE(f.image.PrepareDisplayPicture(c.scale));
        const BitmapInfoHeader& hd = *f.image.displayHeader;
        EXPECT_EQ(hd.biSize, 40u);
        EXPECT_EQ(hd.biWidth, c.w);
        EXPECT_EQ(hd.biHeight, c.h);
        EXPECT_EQ(hd.biPlanes, 1);
        EXPECT_EQ(hd.biBitCount, c.bits);
        EXPECT_EQ(hd.biCompression, 0u);
        EXPECT_EQ(hd.biSizeImage, static_cast<uint32_t>(c.bands * c.w * c.h));
        EXPECT_EQ(hd.biClrUsed, 0u);
        EXPECT_DOUBLE_EQ(f.image.displayScale, c.scale);

        // Memory row i is the picture's row h-1-i; three bands are stored 3, 2, 1.
        const std::vector<uint8_t> ref = GdalResampled(f.image, c.w, c.h);
        const uint8_t* bits = f.image.displayBuffer.get();
        const int rowBytes = c.w * c.bands;
        for (int i = 0; i < c.h; ++i) {
            const uint8_t* row = bits + static_cast<size_t>(i) * c.stride;
            const uint8_t* want = ref.data() + static_cast<size_t>(c.h - 1 - i) * rowBytes;
            for (int x = 0; x < c.w; ++x)
                for (int b = 0; b < c.bands; ++b) {
                    const int src = c.bands == 3 ? 2 - b : b;
                    uint8_t expect = want[x * c.bands + src];
                    if (c.bands == 1 && expect == 1) expect = 255;
                    ASSERT_EQ(row[x * c.bands + b], expect)
                        << "row " << i << " x " << x << " byte " << b;
                }
            for (int p = rowBytes; p < c.stride; ++p) ASSERT_EQ(row[p], 0x80) << "row " << i;
        }
    }
}

TEST(DisplayPicture, OneBandSamplesOfOneBecomeWhite) {
    // Bi-level 0/1 and grey samples 0, 1, 2, 254: only the ones change.
    const uint8_t values[] = {0, 1, 2, 254};
    OpenImage f(MakeRecipe(5, 3, 1, [&](int x, int, int) { return values[x % 4]; }));
    ASSERT_TRUE(f.image.PrepareDisplayPicture(1.0));
    const int stride = 8;
    for (int i = 0; i < 3; ++i) {
        const uint8_t* row = f.image.displayBuffer.get() + i * stride;
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[1], 255);
        EXPECT_EQ(row[2], 2);
        EXPECT_EQ(row[3], 254);
        EXPECT_EQ(row[4], 0);
        EXPECT_EQ(row[5], 0x80);  // padding is not a sample
    }
}

TEST(DisplayPicture, RebuildsOnlyWhenTheScaleChanges) {
    OpenImage f(MakeRecipe(400, 200, 3));
    ASSERT_TRUE(f.image.PrepareDisplayPicture(0.25));
    const uint8_t* first = f.image.displayBuffer.get();
    ASSERT_TRUE(f.image.PrepareDisplayPicture(0.2500005));
    EXPECT_EQ(f.image.displayBuffer.get(), first);
    EXPECT_DOUBLE_EQ(f.image.displayScale, 0.25);
    ASSERT_TRUE(f.image.PrepareDisplayPicture(0.2500015));
    EXPECT_DOUBLE_EQ(f.image.displayScale, 0.2500015);

    // Below the smallest scale nothing is built and nothing changes.
    EXPECT_FALSE(f.image.PrepareDisplayPicture(0.0000009));
    EXPECT_DOUBLE_EQ(f.image.displayScale, 0.2500015);

    // Close drops the picture.
    f.image.Close();
    EXPECT_EQ(f.image.displayBuffer, nullptr);
    EXPECT_EQ(f.image.displayHeader, nullptr);
    EXPECT_EQ(f.image.displayScale, 0);
    EXPECT_FALSE(f.image.PrepareDisplayPicture(0.5));
}

TEST(DisplayPicture, RefusesPicturesBeyondTheMemoryLimitAndKeepsTheOldOne) {
    OpenImage f(MakeRecipe(200, 100, 3));
    ASSERT_TRUE(f.image.PrepareDisplayPicture(0.5));
    const uint8_t* old = f.image.displayBuffer.get();

    f.image.displayMemoryLimit = 200 * 100 * 3 - 1;  // scale 1 needs one byte more
    EXPECT_FALSE(f.image.PrepareDisplayPicture(1.0));
    EXPECT_EQ(f.image.displayBuffer.get(), old);
    EXPECT_DOUBLE_EQ(f.image.displayScale, 0.5);

    // Absurd sizes are refused up front by the system's own limit: 3e14 bytes, and a width
    // beyond what a bitmap header holds.
    f.image.displayMemoryLimit = 0;
    EXPECT_FALSE(f.image.PrepareDisplayPicture(1.0e5));
    EXPECT_FALSE(f.image.PrepareDisplayPicture(1.0e12));
    EXPECT_DOUBLE_EQ(f.image.displayScale, 0.5);

    // Drawing at a refused scale leaves the target alone; the next call may try again.
    Target t(4, 4, 0x12345678u);
    f.image.DrawDisplay(t.t, 0, 0, DisplayArea{0, 0, 4, 4}, 1.0e5);
    for (uint32_t p : t.pixels) EXPECT_EQ(p, 0x12345678u);
    f.image.displayMemoryLimit = 200 * 100 * 3;
    EXPECT_TRUE(f.image.PrepareDisplayPicture(1.0));
}

TEST(DisplayPicture, DrawCopiesTheRegionAtItsOwnSize) {
    OpenImage f(MakeRecipe(20, 10, 3));
    Target t(6, 5, 0xFF808080u);
    f.image.DrawDisplay(t.t, 2, 3, DisplayArea{0, 0, 4, 2}, 1.0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            if (x < 4 && y < 2)
                EXPECT_EQ(t.At(x, y),
                          Rgb(PatternPixel(x + 2, y + 3, 0), PatternPixel(x + 2, y + 3, 1),
                              PatternPixel(x + 2, y + 3, 2)));
            else
                EXPECT_EQ(t.At(x, y), 0xFF808080u);
        }

    // A region reaching past the picture's corner copies only what exists.
    Target edge(4, 4, 0xFF808080u);
    f.image.DrawDisplay(edge.t, 18, 8, DisplayArea{0, 0, 4, 4}, 1.0);
    EXPECT_EQ(edge.At(1, 1),
              Rgb(PatternPixel(19, 9, 0), PatternPixel(19, 9, 1), PatternPixel(19, 9, 2)));
    EXPECT_EQ(edge.At(2, 1), 0xFF808080u);
    EXPECT_EQ(edge.At(1, 2), 0xFF808080u);
}

TEST(DisplayPicture, OneBandDrawsGreyAndAnEmptyPictureDrawsNothing) {
    OpenImage f(
        MakeRecipe(8, 4, 1, [](int x, int y, int) { return static_cast<uint8_t>(x * 30 + y); }));
    Target t(8, 4, 0);
    f.image.DrawDisplay(t.t, 0, 0, DisplayArea{0, 0, 8, 4}, 1.0);
    EXPECT_EQ(t.At(3, 2), Rgb(92, 92, 92));
    EXPECT_EQ(t.At(0, 1), Rgb(255, 255, 255));  // sample 1 is shown white

    // trunc(8 * 0.1) = 0: an empty picture is built, nothing visible is drawn.
    Target empty(8, 4, 0x11111111u);
    f.image.DrawDisplay(empty.t, 0, 0, DisplayArea{0, 0, 8, 4}, 0.1);
    EXPECT_DOUBLE_EQ(f.image.displayScale, 0.1);
    EXPECT_EQ(f.image.displayHeader->biWidth, 0);
    for (uint32_t p : empty.pixels) EXPECT_EQ(p, 0x11111111u);
}

// Four bands are kept in band order and drawn with band 1 red: (255, 0, 0, 255) is red.
TEST(DisplayPicture, FourBandsDrawBandOneRed) {
    OpenImage f(MakeRecipe(4, 4, 4, [](int, int, int b) { return b == 0 || b == 3 ? 255 : 0; }));
    Target t(4, 4, 0);
    f.image.DrawDisplay(t.t, 0, 0, DisplayArea{0, 0, 4, 4}, 1.0);
    EXPECT_EQ(t.At(2, 2), Rgb(255, 0, 0));
}

// A worker holding the raster's lock keeps the view's read waiting until it lets go.
TEST(DisplayPicture, ReadWaitsForTheRasterLock) {
    OpenImage f(MakeRecipe(64, 64, 3));
    std::atomic<bool> done{false};
    auto held = f.image.Lock();
    std::thread reader([&] {
        f.image.PrepareDisplayPicture(0.5);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    held.unlock();
    reader.join();
    EXPECT_TRUE(done.load());
    EXPECT_DOUBLE_EQ(f.image.displayScale, 0.5);
}
