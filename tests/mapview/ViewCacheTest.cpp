// The view cache: its levels show what the file shows, it is found again for the same file,
// made again when the file changes, kept out of the image's folder, and capped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "mapview/MapRenderer.h"
#include "mapview/ViewCache.h"
#include "raster/LargeImage.h"
#include "support/Deliveries.h"
#include "support/PictureReads.h"
#include "support/TestImages.h"

namespace {
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

bool Build(CViewCache& cache, GDALDataset& reader) {
    for (int i = 0; i < 100000 && !cache.Complete(); ++i)
        if (!cache.Step(reader, [] { return true; })) return false;
    return cache.Complete();
}

struct Source {
    std::string path;
    GDALDatasetUniquePtr ds;
    DisplayColours colours;
    Source(const std::string& p, int w, int h, int bands, const std::string& driver = "GTiff")
        : path(p) {
        EXPECT_TRUE(WriteTestImage(path, driver, MakeRecipe(w, h, bands, TellingPixel)));
        ds = OpenRasterAgain(path, w, h, bands, false);
        EXPECT_TRUE(ds != nullptr);
        if (ds) colours = DisplayColoursOf(*ds);
    }
};

// Windows of a picture grid: its corners (the image's edges) and its middle.
std::vector<PictureWindow> Windows(const PictureGrid& g) {
    const int w = std::max(1, std::min(g.width, 37)), h = std::max(1, std::min(g.height, 29));
    return {PictureWindow{0, 0, w, h}, PictureWindow{g.width - w, g.height - h, w, h},
            PictureWindow{g.width / 3, g.height / 2 - h / 2, w, h},
            PictureWindow{0, 0, g.width, g.height}};
}
}  // namespace

// Every view served by the cache shows what the file shows: the full-resolution level pixel
// for pixel at any scale and window, each reduced level exactly GDAL's one decimated read of
// the file at its size, and views from a reduced level raster pixels inside each screen
// pixel's own footprint. One, three and four bands; sizes that no factor divides.
TEST(ViewCache, ViewsFromTheCacheShowWhatTheFileShows) {
    TempDir dir;
    const std::string folder = dir.File("cache");
    for (int bands : {1, 3, 4}) {
        SCOPED_TRACE(bands);
        Source src(dir.File("b" + std::to_string(bands) + ".tif"), 243, 187, bands);
        CViewCache cache;
        ASSERT_TRUE(cache.Plan(src.path, *src.ds, src.colours,
                               CViewCache::Need::FullAndReduced, folder));
        ASSERT_FALSE(cache.Complete());
        GDALDatasetUniquePtr reader = OpenRasterAgain(src.path, 243, 187, bands, false);
        ASSERT_TRUE(Build(cache, *reader));
        ASSERT_EQ(cache.Levels().size(), 1u);  // 1/2 would be below the smallest level
        const DisplayColours copy = src.colours.ForShownBands();
        for (double scale : {3.0, 1.0, 0.77, 0.5, 0.26}) {
            SCOPED_TRACE(scale);
            const PictureGrid g = PictureGridAt(243, 187, scale);
            int32_t factor = 0;
            GDALDataset* level = cache.Serving(g.width, g.height, &factor);
            ASSERT_NE(level, nullptr);
            EXPECT_EQ(factor, 1);
            for (const PictureWindow& w : Windows(g))
                EXPECT_EQ(ReadWith(*level, g, w, copy), ReadWith(*src.ds, g, w, src.colours));
        }
    }

    // Reduced levels of a larger raster.
    Source big(dir.File("big.tif"), 1100, 620, 3);
    CViewCache cache;
    ASSERT_TRUE(
        cache.Plan(big.path, *big.ds, big.colours, CViewCache::Need::FullAndReduced, folder));
    GDALDatasetUniquePtr reader = OpenRasterAgain(big.path, 1100, 620, 3, false);
    ASSERT_TRUE(Build(cache, *reader));
    std::vector<int> factors;
    for (const CViewCache::Level& l : cache.Levels()) factors.push_back(l.factor);
    EXPECT_EQ(factors, (std::vector<int>{1, 2, 4}));
    const DisplayColours copy = big.colours.ForShownBands();
    for (const CViewCache::Level& l : cache.Levels()) {
        SCOPED_TRACE(l.factor);
        const PictureGrid whole{l.width, l.height, l.width, l.height};
        const PictureGrid file = PictureGridAt(1100, 620, 1.0);
        const PictureGrid onFile{1100, 620, l.width, l.height};
        const PictureWindow all{0, 0, l.width, l.height};
        EXPECT_EQ(ReadWith(*l.data, whole, all, copy), ReadWith(*big.ds, onFile, all, big.colours));
        (void)file;
    }
    for (double scale : {0.45, 0.3, 0.2, 0.11}) {
        SCOPED_TRACE(scale);
        const PictureGrid g = PictureGridAt(1100, 620, scale);
        int32_t factor = 0;
        GDALDataset* level = cache.Serving(g.width, g.height, &factor);
        ASSERT_NE(level, nullptr);
        EXPECT_GT(factor, 1);
        const std::vector<uint32_t> px =
            ReadWith(*level, g, PictureWindow{0, 0, g.width, g.height}, copy);
        const double fx = 1100.0 / g.width, fy = 620.0 / g.height;
        int outside = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const uint32_t p = px[static_cast<size_t>(y) * g.width + x];
                // Columns and rows are known modulo 251: take the one nearest the centre.
                auto nearest = [](int known, double centre) {
                    const double k = std::round((centre - known) / 251.0);
                    return known + 251.0 * k;
                };
                const double sx = nearest((p >> 16) & 0xFF, (x + 0.5) * fx);
                const double sy = nearest((p >> 8) & 0xFF, (y + 0.5) * fy);
                if (std::fabs(sx - (x + 0.5) * fx) > fx / 2 + 1 ||
                    std::fabs(sy - (y + 0.5) * fy) > fy / 2 + 1)
                    ++outside;
            }
        EXPECT_EQ(outside, 0);
    }
}

// The copy is found again for the same file, made again once the file has changed (and the
// stale copy removed), never written beside the image, and the folder stays under its cap.
TEST(ViewCache, FoundAgainMadeAgainWhenTheFileChangesAndNeverBesideTheImage) {
    TempDir dir;
    const std::string images = dir.File("images");
    const std::string folder = dir.File("cache");
    ASSERT_TRUE(std::filesystem::create_directory(images));
    Source src(images + "/scan.tif", 300, 200, 3);
    const std::set<std::string> before = Listing(images);
    std::string firstKey;
    {
        CViewCache cache;
        ASSERT_TRUE(cache.Plan(src.path, *src.ds, src.colours, CViewCache::Need::FullAndReduced,
                               folder));
        GDALDatasetUniquePtr reader = OpenRasterAgain(src.path, 300, 200, 3, false);
        ASSERT_TRUE(Build(cache, *reader));
        EXPECT_FALSE(cache.Reused());
        EXPECT_GT(cache.DiskBytes(), 300u * 200 * 3);
        firstKey = cache.Key();
    }
    EXPECT_EQ(Listing(images), before);
    {
        CViewCache again;
        ASSERT_TRUE(again.Plan(src.path, *src.ds, src.colours, CViewCache::Need::FullAndReduced,
                               folder));
        EXPECT_TRUE(again.Complete());
        EXPECT_TRUE(again.Reused());
        EXPECT_EQ(again.Key(), firstKey);
    }
    // The file changes: other pixels, a later time.
    src.ds.reset();
    ASSERT_TRUE(WriteTestImage(src.path, "GTiff", MakeRecipe(300, 200, 3, PatternPixel)));
    struct utimbuf later{2000000000, 2000000000};
    ASSERT_EQ(::utime(src.path.c_str(), &later), 0);
    src.ds = OpenRasterAgain(src.path, 300, 200, 3, false);
    CViewCache changed;
    ASSERT_TRUE(changed.Plan(src.path, *src.ds, src.colours, CViewCache::Need::FullAndReduced,
                             folder));
    EXPECT_FALSE(changed.Complete());
    EXPECT_NE(changed.Key(), firstKey);
    GDALDatasetUniquePtr reader = OpenRasterAgain(src.path, 300, 200, 3, false);
    ASSERT_TRUE(Build(changed, *reader));
    const PictureGrid g = PictureGridAt(300, 200, 1.0);
    const PictureWindow all{0, 0, 300, 200};
    EXPECT_EQ(ReadWith(*changed.Serving(300, 200), g, all, src.colours.ForShownBands()),
              ReadWith(*src.ds, g, all, src.colours));
    for (const std::string& name : Listing(folder))
        EXPECT_NE(name.rfind(firstKey, 0), 0u) << "stale copy left: " << name;

    // A cache folder that is the image's own folder is refused.
    CViewCache beside;
    EXPECT_FALSE(beside.Plan(src.path, *src.ds, src.colours, CViewCache::Need::FullAndReduced,
                             images));
    EXPECT_EQ(Listing(images).size(), before.size());
}

// The cap removes the least recently used copies first, never the one in use.
TEST(ViewCache, TheCapRemovesTheLeastRecentlyUsedFirst) {
    TempDir dir;
    const std::string folder = dir.File("cache");
    std::vector<std::string> keys;
    std::vector<uint64_t> sizes;
    for (int i = 0; i < 3; ++i) {
        Source src(dir.File("i" + std::to_string(i) + ".tif"), 200, 150, 3);
        CViewCache cache;
        ASSERT_TRUE(cache.Plan(src.path, *src.ds, src.colours, CViewCache::Need::FullAndReduced,
                               folder));
        GDALDatasetUniquePtr reader = OpenRasterAgain(src.path, 200, 150, 3, false);
        ASSERT_TRUE(Build(cache, *reader));
        keys.push_back(cache.Key());
        sizes.push_back(cache.DiskBytes());
        // Used at times 1000, 3000, 2000 seconds: copy 0 is the least recently used, then 2.
        const int64_t t = i == 0 ? 1000 : i == 1 ? 3000 : 2000;
        struct utimbuf when{t, t};
        ASSERT_EQ(::utime((folder + "/" + keys.back() + ".meta").c_str(), &when), 0);
    }
    auto has = [&](int i) {
        for (const std::string& name : Listing(folder))
            if (name.rfind(keys[i], 0) == 0) return true;
        return false;
    };
    // Room for two copies (with their descriptions): copy 0 goes.
    const uint64_t room = sizes[1] + sizes[2] + 4096;
    TrimViewCache(folder, room, keys[1]);
    EXPECT_FALSE(has(0));
    EXPECT_TRUE(has(1));
    EXPECT_TRUE(has(2));
    // Room for one: copy 2 goes, copy 1 stays as it is the one in use even though it would
    // have to go otherwise.
    TrimViewCache(folder, 1, keys[1]);
    EXPECT_FALSE(has(2));
    EXPECT_TRUE(has(1));
}

// The renderer builds the cache of a JPEG (grey or colour) in its idle time and then reads
// every view from it; a view at 1:1 and closer shows exactly what the file's own read shows.
TEST(ViewCache, TheRendererServesAJpegFromItsCache) {
    for (int bands : {1, 3}) {
        SCOPED_TRACE(bands);
        TempDir dir;
        Source src(dir.File("sheet.jpg"), 640, 480, bands, "JPEG");
        CMapRenderer renderer;
        renderer.buildViewCache = true;
        renderer.viewCacheFolder = dir.File("cache");
        renderer.viewCacheSequentialThreshold = 0;
        Deliveries got;
        got.Attach(renderer);
        auto waitFor = [&](int n) { return got.WaitFor(n); };
        const RasterIdentity id{src.path, 640, 480, bands, 1};
        const PictureGrid g = PictureGridAt(640, 480, 1.0);
        const PictureWindow seen{100, 50, 200, 150};
        renderer.Request(id, 1.0, g, seen);
        ASSERT_TRUE(waitFor(1));
        EXPECT_FALSE(renderer.Latest()->fromViewCache);
        for (int i = 0; i < 3000 && !renderer.ViewCacheReady(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(renderer.ViewCacheReady());
        EXPECT_GT(renderer.ViewCacheBytes(), 640u * 480 * bands);
        int n = 1;
        for (double scale : {1.0, 2.5}) {
            SCOPED_TRACE(scale);
            const PictureGrid grid = PictureGridAt(640, 480, scale);
            renderer.Request(id, scale, grid, seen);
            ASSERT_TRUE(waitFor(++n));
            std::shared_ptr<RenderedPicture> p = renderer.Latest();
            ASSERT_TRUE(p);
            EXPECT_TRUE(p->fromViewCache);
            EXPECT_EQ(p->pixels, ReadWith(*src.ds, grid, p->window, src.colours));
        }
        // Nothing beside the image but the image.
        EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"cache", "sheet.jpg"}));
    }
}

// A sheet whose full resolution does not fit the cap still gets its reduced levels: zoomed-out
// views come from the cache, 1:1 from the file.
TEST(ViewCache, ASheetTooLargeForTheCapKeepsItsReducedLevels) {
    TempDir dir;
    Source src(dir.File("wide.jpg"), 1100, 620, 3, "JPEG");
    CMapRenderer renderer;
    renderer.buildViewCache = true;
    renderer.viewCacheFolder = dir.File("cache");
    renderer.viewCacheSequentialThreshold = 0;
    // The reduced levels (1.6 MB in whole tiles) fit, with full resolution (4.5 MB) not.
    renderer.viewCacheCap = 2 << 20;
    Deliveries got;
    got.Attach(renderer);
    auto waitFor = [&](int n) { return got.WaitFor(n); };
    const RasterIdentity id{src.path, 1100, 620, 3, 1};
    const PictureWindow seen{10, 10, 100, 80};
    renderer.Request(id, 0.4, PictureGridAt(1100, 620, 0.4), seen);
    ASSERT_TRUE(waitFor(1));
    for (int i = 0; i < 3000 && !renderer.ViewCacheReady(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(renderer.ViewCacheReady());
    EXPECT_LE(renderer.ViewCacheBytes(), 2u << 20);
    struct Case {
        double scale;
        bool fromCache;
    } cases[] = {{0.4, true}, {1.0, false}};
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        renderer.Request(id, c.scale, PictureGridAt(1100, 620, c.scale), seen);
        ASSERT_TRUE(waitFor(++n));
        EXPECT_EQ(renderer.Latest()->fromViewCache, c.fromCache);
    }
}
