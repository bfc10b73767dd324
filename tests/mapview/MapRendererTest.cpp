#include <cpl_conv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "mapview/MapRenderer.h"
#include "raster/LargeImage.h"
#include "support/Deliveries.h"
#include "support/PictureReads.h"
#include "support/TestImages.h"

namespace {
struct Raster {
    TempDir dir;
    std::string path;
    GDALDatasetUniquePtr ds;
    Raster(int w, int h, int bands, PixelFn fn = TellingPixel) {
        path = dir.File("r.tif");
        EXPECT_TRUE(WriteTestImage(path, "GTiff", MakeRecipe(w, h, bands, fn)));
        ds = OpenRasterAgain(path, w, h, bands, false);
        EXPECT_TRUE(ds != nullptr);
    }
    RasterIdentity Identity(uint64_t serial = 1) const {
        return RasterIdentity{path, ds->GetRasterXSize(), ds->GetRasterYSize(),
                              ds->GetRasterCount(), serial};
    }
};

std::vector<uint32_t> Read(GDALDataset& ds, const PictureGrid& g, const PictureWindow& w) {
    return ReadWith(ds, g, w, DisplayColoursOf(ds));
}

// The picture of one GDAL read of the whole raster into the whole grid, in screen pixels:
// what the one-picture-per-scale display shows.
std::vector<uint32_t> OneWholeRead(GDALDataset& ds, const PictureGrid& g) {
    const int bands = ds.GetRasterCount();
    std::vector<uint8_t> buf(static_cast<size_t>(g.width) * g.height * bands);
    EXPECT_EQ(ds.RasterIO(GF_Read, 0, 0, ds.GetRasterXSize(), ds.GetRasterYSize(), buf.data(),
                          g.width, g.height, GDT_Byte, bands, nullptr, bands,
                          static_cast<GSpacing>(g.width) * bands, 1, nullptr),
              CE_None);
    std::vector<uint32_t> px(static_cast<size_t>(g.width) * g.height);
    for (size_t i = 0; i < px.size(); ++i) {
        const uint8_t* p = &buf[i * bands];
        // A single band's samples of 1 are bi-level ones, shown white.
        const uint32_t grey = bands == 1 && p[0] == 1 ? 255 : p[0];
        const uint32_t r = bands >= 3 ? p[0] : grey, gg = bands >= 3 ? p[1] : grey,
                       b = bands >= 3 ? p[2] : grey;
        px[i] = 0xFF000000u | r << 16 | gg << 8 | b;
    }
    return px;
}
}  // namespace

// Every window of the picture grid shows exactly the raster pixels that the whole-raster
// picture shows in its place: below and above one screen pixel per raster pixel, at the
// image's edges and inside, for one, three and four bands.
TEST(PictureWindow, ShowsTheSamePixelsAsTheWholeRasterPicture) {
    struct Case {
        int w, h, bands;
        double scale;
    } cases[] = {
        {517, 389, 3, 0.37}, {517, 389, 3, 1.0},  {517, 389, 3, 2.5}, {300, 211, 1, 0.61},
        {300, 211, 1, 3.3},  {260, 190, 4, 0.29}, {260, 190, 4, 1.7}, {1000, 700, 3, 0.0533},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bands << " @" << c.scale);
        Raster r(c.w, c.h, c.bands);
        const PictureGrid g = PictureGridAt(c.w, c.h, c.scale);
        ASSERT_GT(g.width, 0);
        const std::vector<uint32_t> whole = OneWholeRead(*r.ds, g);
        EXPECT_EQ(Read(*r.ds, g, PictureWindow{0, 0, g.width, g.height}), whole);
        const int gw = g.width, gh = g.height;
        const PictureWindow windows[] = {
            {0, 0, gw / 3, gh / 4},                            // top-left corner
            {gw - gw / 3, gh - gh / 5, gw / 3, gh / 5},        // bottom-right corner
            {gw / 4 + 1, gh / 3 + 2, gw / 2 - 3, gh / 3 + 1},  // inside
            {gw - 1, 0, 1, gh},                                // last column
            {0, gh - 1, gw, 1},                                // last row
        };
        for (const PictureWindow& w : windows) {
            if (w.width <= 0 || w.height <= 0) continue;
            SCOPED_TRACE(testing::Message()
                         << "window " << w.x << "," << w.y << " " << w.width << "x" << w.height);
            const std::vector<uint32_t> part = Read(*r.ds, g, w);
            int bad = 0;
            for (int y = 0; y < w.height; ++y)
                for (int x = 0; x < w.width; ++x)
                    if (part[static_cast<size_t>(y) * w.width + x] !=
                        whole[static_cast<size_t>(w.y + y) * gw + w.x + x])
                        ++bad;
            EXPECT_EQ(bad, 0);
        }
    }
}

// Screen colours: three and four bands show band 1 red, band 2 green, band 3 blue; one band is
// grey with bi-level ones shown white.
TEST(PictureWindow, BandsBecomeScreenColours) {
    struct Case {
        int bands;
        uint8_t v[4];
        uint32_t want;
    } cases[] = {
        {4, {255, 0, 0, 255}, 0xFFFF0000u}, {4, {0, 0, 255, 255}, 0xFF0000FFu},
        {3, {255, 0, 0, 0}, 0xFFFF0000u},   {3, {10, 20, 30, 0}, 0xFF0A141Eu},
        {1, {1, 0, 0, 0}, 0xFFFFFFFFu},     {1, {77, 0, 0, 0}, 0xFF4D4D4Du},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bands << " bands, want " << std::hex << c.want);
        Raster r(4, 4, c.bands, [&](int, int, int b) { return c.v[b]; });
        const PictureGrid g = PictureGridAt(4, 4, 1.0);
        EXPECT_EQ(Read(*r.ds, g, PictureWindow{1, 1, 1, 1})[0], c.want);
    }
}

// The colour interpretation the file gives wins over band order, and a colour table is applied.
TEST(PictureWindow, ColourInterpretationAndColourTablesAreHonoured) {
    GDALAllRegister();
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    // Bands stored blue, green, red, alpha, as some scanners write them.
    GDALDatasetUniquePtr bgra(mem->Create("", 2, 2, 4, GDT_Byte, nullptr));
    const GDALColorInterp order[4] = {GCI_BlueBand, GCI_GreenBand, GCI_RedBand, GCI_AlphaBand};
    const int value[4] = {10, 20, 30, 255};
    for (int b = 0; b < 4; ++b) {
        bgra->GetRasterBand(b + 1)->SetColorInterpretation(order[b]);
        ASSERT_EQ(bgra->GetRasterBand(b + 1)->Fill(value[b]), CE_None);
    }
    const PictureGrid g = PictureGridAt(2, 2, 1.0);
    EXPECT_EQ(Read(*bgra, g, PictureWindow{0, 0, 1, 1})[0], 0xFF1E140Au);

    GDALDatasetUniquePtr indexed(mem->Create("", 2, 2, 1, GDT_Byte, nullptr));
    GDALColorTable table;
    const GDALColorEntry one{200, 100, 50, 255}, other{1, 2, 3, 255};
    table.SetColorEntry(1, &one);
    table.SetColorEntry(5, &other);
    indexed->GetRasterBand(1)->SetColorTable(&table);
    ASSERT_EQ(indexed->GetRasterBand(1)->Fill(1), CE_None);  // index 1: not the bi-level white
    EXPECT_EQ(Read(*indexed, g, PictureWindow{0, 0, 1, 1})[0], 0xFFC86432u);
}

// A 16-bit raster whose samples use the whole range up to 4000 is shown in grey levels across
// the whole range, not clipped to white.
TEST(PictureWindow, SixteenBitSamplesAreStretchedForTheScreen) {
    TempDir dir;
    const std::string path = dir.File("u16.tif");
    {
        GDALAllRegister();
        GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDatasetUniquePtr ds(gtiff->Create(path.c_str(), 100, 10, 1, GDT_UInt16, nullptr));
        ASSERT_TRUE(ds);
        std::vector<uint16_t> v(1000);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 100; ++x) v[y * 100 + x] = static_cast<uint16_t>(x * 40);
        ASSERT_EQ(ds->RasterIO(GF_Write, 0, 0, 100, 10, v.data(), 100, 10, GDT_UInt16, 1, nullptr,
                               0, 0, 0, nullptr),
                  CE_None);
    }
    GDALDatasetUniquePtr ds = OpenRasterAgain(path, 100, 10, 1, false);
    ASSERT_TRUE(ds);
    const PictureGrid g = PictureGridAt(100, 10, 1.0);
    const std::vector<uint32_t> px = Read(*ds, g, PictureWindow{0, 0, 100, 10});
    auto grey = [&](int x) { return static_cast<int>(px[x] & 0xFF); };
    EXPECT_EQ(grey(0), 0);
    EXPECT_EQ(grey(99), 255);
    EXPECT_NEAR(grey(50), 129, 2);
    int white = 0;
    for (int x = 0; x < 100; ++x) white += grey(x) == 255;
    EXPECT_EQ(white, 1);
}

namespace {
// True once the renderer has nothing waiting or in hand; false when it still has after 20 s.
bool WaitUntilIdle(const CMapRenderer& renderer) {
    for (int i = 0; i < 20000 && renderer.Busy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !renderer.Busy();
}
}  // namespace

// A read made stale by a newer request is abandoned, not finished: only the newest picture is
// delivered, and the stale one is given up before it has read its rows.
TEST(MapRenderer, AStaleRenderIsAbandoned) {
    Raster r(400, 300, 3);
    CMapRenderer renderer;
    Deliveries got;
    got.Attach(renderer);
    std::vector<uint32_t> staleLastRow;  // of the first read, as far as it got
    renderer.onReadEnd = [&](const RenderedPicture& p) {
        if (p.generation != 1) return;
        const auto last = p.pixels.end() - p.window.width;
        staleLastRow.assign(last, p.pixels.end());
    };
    std::mutex m;
    std::condition_variable cv;
    bool firstStarted = false, released = false;
    renderer.onReadStart = [&](uint64_t generation) {
        if (generation != 1) return;
        std::unique_lock<std::mutex> l(m);
        firstStarted = true;
        cv.notify_all();
        cv.wait(l, [&] { return released; });
    };
    const PictureGrid g1 = PictureGridAt(400, 300, 0.5), g2 = PictureGridAt(400, 300, 0.25);
    EXPECT_EQ(renderer.Request(r.Identity(), 0.5, g1, PictureWindow{0, 0, 200, 150}), 1u);
    {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return firstStarted; }));
    }
    const uint64_t second = renderer.Request(r.Identity(), 0.25, g2, PictureWindow{0, 0, 100, 75});
    {
        std::lock_guard<std::mutex> l(m);
        released = true;
    }
    cv.notify_all();
    ASSERT_TRUE(got.WaitFor(1));
    ASSERT_TRUE(WaitUntilIdle(renderer));
    EXPECT_EQ(got.count, 1);
    EXPECT_EQ(renderer.AbandonedCount(), 1u);
    // Every pixel of that row has a row number in its green (TellingPixel): read, none is black.
    ASSERT_EQ(staleLastRow.size(), 200u);
    EXPECT_EQ(std::count(staleLastRow.begin(), staleLastRow.end(), 0xFF000000u), 200)
        << "the stale read ran to its last row";
    const std::shared_ptr<RenderedPicture> p = renderer.Latest();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->generation, second);
    EXPECT_EQ(p->grid.width, 100);
    EXPECT_TRUE(p->Serves(r.Identity(), g2, PictureWindow{0, 0, 100, 75}));
    EXPECT_FALSE(p->Serves(r.Identity(), g1, PictureWindow{0, 0, 200, 150}));
    EXPECT_FALSE(p->Serves(r.Identity(2), g2, PictureWindow{0, 0, 100, 75}));  // reopened
}

// A file out of reach when the worker opens it (moved away for a moment) is opened again with
// the next request instead of leaving the view blank for as long as the image is open.
TEST(MapRenderer, AFileOutOfReachIsOpenedAgainWithTheNextRequest) {
    Raster r(400, 300, 3);
    const std::string aside = r.path + ".aside";
    ASSERT_EQ(std::rename(r.path.c_str(), aside.c_str()), 0);
    CMapRenderer renderer;
    renderer.buildReducedCopy = false;
    Deliveries got;
    got.Attach(renderer);
    const PictureGrid g = PictureGridAt(400, 300, 0.5);
    renderer.Request(r.Identity(), 0.5, g, PictureWindow{0, 0, 200, 150});
    ASSERT_TRUE(WaitUntilIdle(renderer));
    EXPECT_EQ(got.count, 0);  // nothing to read from
    ASSERT_EQ(std::rename(aside.c_str(), r.path.c_str()), 0);
    renderer.Request(r.Identity(), 0.5, g, PictureWindow{0, 0, 100, 75});
    ASSERT_TRUE(got.WaitFor(1));
    EXPECT_EQ(renderer.Latest()->pixels, Read(*r.ds, g, PictureWindow{0, 0, g.width, g.height}));
}

// Below the budget the whole raster's picture is read (pans then cost nothing): a large one
// after the visible part, so that the view is drawn quickly; above the budget only the
// visible part with a margin, and that part shows the same pixels.
TEST(MapRenderer, LargePicturesAreReadAsAWindow) {
    Raster r(3000, 2000, 3);
    CMapRenderer renderer;
    renderer.buildReducedCopy = false;
    Deliveries got;
    got.Attach(renderer);
    const PictureGrid tiny = PictureGridAt(3000, 2000, 0.2);  // 600 x 400: at once
    renderer.Request(r.Identity(), 0.2, tiny, PictureWindow{10, 10, 200, 150});
    ASSERT_TRUE(got.WaitFor(1));
    EXPECT_EQ(renderer.Latest()->window.Pixels(), 600 * 400);

    const PictureGrid small = PictureGridAt(3000, 2000, 0.5);  // 1500 x 1000: 6 MB
    const PictureWindow seen{100, 100, 400, 300};
    renderer.Request(r.Identity(), 0.5, small, seen);
    ASSERT_TRUE(got.WaitFor(2));
    std::shared_ptr<RenderedPicture> p = renderer.Latest();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->window.Contains(seen));
    ASSERT_TRUE(got.WaitFor(3));  // the whole picture follows
    p = renderer.Latest();
    EXPECT_EQ(p->window.width, small.width);
    EXPECT_EQ(p->window.height, small.height);
    EXPECT_EQ(p->pixels, Read(*r.ds, small, PictureWindow{0, 0, small.width, small.height}));

    // 3000 x 2000 at scale 3: 9000 x 6000 screen pixels, 216 MB.
    const PictureGrid big = PictureGridAt(3000, 2000, 3.0);
    const PictureWindow visible{4000, 3000, 800, 600};
    renderer.Request(r.Identity(), 3.0, big, visible);
    ASSERT_TRUE(got.WaitFor(4));
    p = renderer.Latest();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->window.Contains(visible));
    EXPECT_LT(p->window.Pixels() * 4, static_cast<int64_t>(kPictureBudget));
    const std::vector<uint32_t> direct = Read(*r.ds, big, visible);
    int bad = 0;
    for (int y = 0; y < visible.height; ++y)
        for (int x = 0; x < visible.width; ++x)
            if (p->pixels[static_cast<size_t>(visible.y - p->window.y + y) * p->window.width +
                          visible.x - p->window.x + x] !=
                direct[static_cast<size_t>(y) * visible.width + x])
                ++bad;
    EXPECT_EQ(bad, 0);
}

// The reduced copy is GDAL's own nearest-neighbour reduction of the whole raster, built in
// steps; it serves pictures no larger than itself, and a file with overviews of its own gets
// none.
TEST(ReducedCopy, IsTheDecimatedRasterAndServesCoarserPictures) {
    Raster r(1000, 800, 3);
    CReducedCopy copy;
    copy.Plan(*r.ds, DisplayColoursOf(*r.ds), 0);
    ASSERT_EQ(copy.Levels().size(), 1u);  // 1/64 would be 15 x 12: too small to keep
    EXPECT_EQ(copy.Levels()[0].factor, 8);
    EXPECT_FALSE(copy.Complete());
    int steps = 0;
    while (!copy.Complete() && steps < 1000) {
        ASSERT_TRUE(copy.Step(*r.ds, [] { return true; }));
        ++steps;
    }
    EXPECT_GT(steps, 1);  // built in steps
    EXPECT_EQ(copy.Bytes(), 125u * 100 * 3);
    GDALDataset* level = copy.Serving(100, 80);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(copy.Serving(126, 80), nullptr);
    const PictureGrid g = PictureGridAt(125, 100, 1.0);
    EXPECT_EQ(
        ReadWith(*level, g, PictureWindow{0, 0, 125, 100}, DisplayColoursOf(*r.ds).ForShownBands()),
        OneWholeRead(*r.ds, PictureGridAt(1000, 800, 0.125)));

    // A step given up half-way leaves the copy incomplete, and it goes on from there.
    CReducedCopy stopped;
    stopped.Plan(*r.ds, DisplayColoursOf(*r.ds), 0);
    EXPECT_FALSE(stopped.Step(*r.ds, [] { return false; }));
    EXPECT_FALSE(stopped.Complete());

    // Overviews of the file's own: GDAL uses them, no copy is made.
    ASSERT_EQ(r.ds->BuildOverviews("NEAREST", 1, std::vector<int>{4}.data(), 0, nullptr, nullptr,
                                   nullptr),
              CE_None);
    CReducedCopy none;
    none.Plan(*r.ds, DisplayColoursOf(*r.ds), 0);
    EXPECT_FALSE(none.Planned());
}

// The copy is the finest that fits its budget: the first copy alone, and both together.
TEST(ReducedCopy, KeepsToItsBudget) {
    Raster r(1000, 800, 3);
    struct Case {
        uint64_t budget;
        int32_t factor;
    } cases[] = {
        {uint64_t{1} << 30, 8},     // 125 x 100 x 3 = 37500 bytes
        {37500, 8},
        {37499, 16},                // 62 x 50 x 3 = 9300
        {9299, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        CReducedCopy copy;
        copy.Plan(*r.ds, DisplayColoursOf(*r.ds), 0, c.budget);
        ASSERT_TRUE(copy.Planned());
        EXPECT_EQ(copy.Levels()[0].factor, c.factor);
        EXPECT_LE(copy.Bytes(), c.budget);
    }

    // Without a budget of the caller's, kReducedCopyBudget: a 40000 x 40000 image of three
    // bands (a sparse file: no pixel is written) takes 1/16, as 1/8 would take 75 MB.
    TempDir dir;
    const std::string path = dir.File("large.tif");
    {
        GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
        ASSERT_NE(gtiff, nullptr);
        const char* const options[] = {"TILED=YES", "SPARSE_OK=TRUE", "BIGTIFF=YES", nullptr};
        GDALDatasetUniquePtr made(gtiff->Create(path.c_str(), 40000, 40000, 3, GDT_Byte,
                                                const_cast<char**>(options)));
        ASSERT_TRUE(made);
    }
    GDALDatasetUniquePtr large(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(large);
    CReducedCopy copy;
    copy.Plan(*large, DisplayColoursOf(*large));
    ASSERT_TRUE(copy.Planned());
    EXPECT_EQ(copy.Levels()[0].factor, 16);
    EXPECT_LE(copy.Bytes(), kReducedCopyBudget);
}

// Once the reduced copy is complete, zoomed-out views read from it.
TEST(MapRenderer, ZoomedOutViewsReadTheReducedCopyOnceItExists) {
    Raster r(1600, 1200, 3);
    CMapRenderer renderer;
    renderer.reducedCopyThreshold = 0;
    Deliveries got;
    got.Attach(renderer);
    const PictureGrid g = PictureGridAt(1600, 1200, 0.1);
    renderer.Request(r.Identity(), 0.1, g, PictureWindow{0, 0, g.width, g.height});
    ASSERT_TRUE(got.WaitFor(1));
    EXPECT_EQ(renderer.Latest()->sourceFactor, 1);  // the copy is not there yet
    for (int i = 0; i < 2000 && !renderer.ReducedCopyReady(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(renderer.ReducedCopyReady());
    EXPECT_EQ(renderer.ReducedCopyBytes(), 200u * 150 * 3 + 25u * 18 * 3);  // 1/8 and 1/64
    renderer.Request(r.Identity(), 0.1, g, PictureWindow{0, 0, g.width, g.height});
    ASSERT_TRUE(got.WaitFor(2));
    EXPECT_EQ(renderer.Latest()->sourceFactor, 8);
    // Finer than the copy: the raster itself.
    const PictureGrid fine = PictureGridAt(1600, 1200, 0.5);
    renderer.Request(r.Identity(), 0.5, fine, PictureWindow{0, 0, 400, 300});
    ASSERT_TRUE(got.WaitFor(3));
    EXPECT_EQ(renderer.Latest()->sourceFactor, 1);
}

// The desktop bounds GDAL's block cache, unless the user's GDAL_CACHEMAX says otherwise.
TEST(MapRenderer, DesktopBlockCacheIsBoundedUnlessGdalCachemaxIsSet) {
    if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) != nullptr)
        GTEST_SKIP() << "GDAL_CACHEMAX is set in this environment";
    const GIntBig before = GDALGetCacheMax64();
    BoundDesktopBlockCache();
    EXPECT_EQ(GDALGetCacheMax64(), static_cast<GIntBig>(kDesktopBlockCache));
    GDALSetCacheMax64(before);
    CPLSetConfigOption("GDAL_CACHEMAX", "64");
    BoundDesktopBlockCache();
    EXPECT_EQ(GDALGetCacheMax64(), before);
    CPLSetConfigOption("GDAL_CACHEMAX", nullptr);
}
