// Progressive JPEG sources: libjpeg holds every coefficient of such a file in each GDAL handle
// that reads it. The job judges GDAL's memory limit from the header alone, as GDAL does, and
// ends at once above it; below it the job's handles on the file stay few and the image's own
// handle is never read.
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/FormatText.h"
#include "platform/TextTable.h"
#include "platform/Texts.h"
#include "split/SplitJobFixture.h"
#include "split/tiles/JpegSource.h"
#include "support/JpegFiles.h"

namespace {
uint8_t Texture(int x, int y, int b) {
    return static_cast<uint8_t>(SmoothPixel(x, y, b) + (x * 7 + y * 13 + b * 5) % 29);
}

// libjpeg's memory limit for the decoders created while it lives (JPEGMEM: thousands of
// bytes), as a user sets it in the environment.
class JpegMem {
public:
    explicit JpegMem(int64_t thousands) {
        setenv("JPEGMEM", std::to_string(thousands).c_str(), 1);
    }
    ~JpegMem() { unsetenv("JPEGMEM"); }
    JpegMem(const JpegMem&) = delete;
    JpegMem& operator=(const JpegMem&) = delete;
};

// GDAL's own read of the file's first pixel through a new handle. When GDAL refuses it by
// its own reckoning, *reckons is the figure of its message (otherwise -1).
bool GdalReads(const std::string& path, int bands, int64_t* reckons) {
    *reckons = -1;
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    CPLErrorReset();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) return false;
    uint8_t pixel[4] = {};
    if (ds->RasterIO(GF_Read, 0, 0, 1, 1, pixel, 1, 1, GDT_Byte, bands, nullptr, 0, 0, 0,
                     nullptr) == CE_None)
        return true;
    const std::string said = CPLGetLastErrorMsg();
    const char* figure = "require libjpeg to allocate at least ";
    const size_t at = said.find(figure);
    if (at != std::string::npos)
        *reckons = std::atoll(said.c_str() + at + std::strlen(figure));
    return false;
}

// The number of GDAL datasets open on path.
int HandlesOn(const std::string& path) {
    int count = 0, on = 0;
    GDALDataset** all = GDALDataset::GetOpenDatasets(&count);
    for (int k = 0; k < count; ++k)
        if (all[k] != nullptr && path == all[k]->GetDescription()) ++on;
    return on;
}
}  // namespace

// What the header says is what GDAL decides: GDAL reads the file once its limit reaches
// what the header says libjpeg needs, not while the limit is below the coefficients alone
// (not even when GDAL is told to allow large allocations: libjpeg keeps the limit), and a
// file of a single scan whatever the limit. GDAL's own reckoning never exceeds the need.
TEST(ProgressiveJpeg, HeaderTellsWhatGdalDecodes) {
    GDALAllRegister();
    TempDir temp;
    const std::string path = temp.File("p.jpg");
    struct Case {
        const char* what;
        ImageRecipe recipe;
        JpegLayout layout;
    };
    const Case cases[] = {
        {"progressive 4:2:0, 1001 x 777", MakeRecipe(1001, 777, 3, Texture), {2, 2, 85, true}},
        {"progressive 4:2:2, 1283 x 523", MakeRecipe(1283, 523, 3, Texture), {2, 1, 85, true}},
        {"progressive 4:4:4, 999 x 613", MakeRecipe(999, 613, 3, Texture), {1, 1, 85, true}},
        {"progressive, one band, 777 x 1013", MakeRecipe(777, 1013, 1, Texture),
         {1, 1, 85, true}},
        {"progressive 4:2:0, tall, 301 x 4003", MakeRecipe(301, 4003, 3, Texture),
         {2, 2, 85, true}},
        {"baseline 4:2:0, 1001 x 777", MakeRecipe(1001, 777, 3, Texture), {2, 2, 85, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteJpegWithSampling(path, c.recipe, c.layout));
        const int bands = c.recipe.bands;
        const JpegDecoding free = ReadJpegDecoding(path);
        ASSERT_TRUE(free.header);
        EXPECT_EQ(free.wholeImage, c.layout.progressive);
        EXPECT_FALSE(free.AboveLimit());  // GDAL's floor of 500 MiB
        int64_t reckons = 0;
        EXPECT_TRUE(GdalReads(path, bands, &reckons));
        {
            const JpegMem tight(100);
            const JpegDecoding d = ReadJpegDecoding(path);
            EXPECT_EQ(d.limitBytes, c.layout.progressive ? 100000 : 0);
            EXPECT_EQ(d.AboveLimit(), c.layout.progressive);
            EXPECT_EQ(GdalReads(path, bands, &reckons), !c.layout.progressive);
            if (!c.layout.progressive) continue;
            EXPECT_GT(reckons, 0);
            EXPECT_LE(reckons, d.needBytes);
        }
        {
            const JpegMem enough((free.needBytes + 999) / 1000);
            EXPECT_FALSE(ReadJpegDecoding(path).AboveLimit());
            EXPECT_TRUE(GdalReads(path, bands, &reckons));
        }
        {
            const JpegMem below((free.coefficientBytes - 1) / 1000);
            EXPECT_TRUE(ReadJpegDecoding(path).AboveLimit());
            CPLSetConfigOption("GDAL_ALLOW_LARGE_LIBJPEG_MEM_ALLOC", "YES");
            EXPECT_FALSE(GdalReads(path, bands, &reckons));
            CPLSetConfigOption("GDAL_ALLOW_LARGE_LIBJPEG_MEM_ALLOC", nullptr);
        }
    }
}

// Above the limit the job ends before any tile and says what lifts the limit; with that the
// job completes.
TEST(ProgressiveJpeg, JobAboveTheLimitSaysWhyAtOnce) {
    std::string setting;
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "tight limit" : "the limit it names");
        SplitJobFixture job(MakeRecipe(1, 1, 3), "sheet.jpg");
        ASSERT_TRUE(WriteJpegWithSampling(job.sourcePath, MakeRecipe(1001, 777, 3, Texture),
                                          {2, 2, 85, true}));
        job.image.Close();
        ASSERT_TRUE(job.image.Open(job.sourcePath));
        setenv("JPEGMEM", first ? "300" : setting.c_str(), 1);
        const SplitOutcome o = job.Run();
        unsetenv("JPEGMEM");
        if (!first) {
            EXPECT_EQ(o.end, SplitEnd::Complete) << setting << ": " << o.reason;
            EXPECT_EQ(o.unreadTiles, 0);
            break;
        }
        EXPECT_EQ(o.end, SplitEnd::Failed);
        EXPECT_EQ(job.window.tiles, 0);
        const std::string says = FormatText(Tr(txt::kSplitProgressiveJpeg), "");
        EXPECT_EQ(o.reason.compare(0, 12, says, 0, 12), 0) << o.reason;
        const size_t at = o.reason.find("JPEGMEM=");
        ASSERT_NE(at, std::string::npos) << o.reason;
        setting = o.reason.substr(at + 8, o.reason.find('M', at + 8) - at - 8) + "M";
    }
}

// Within the limit the job's own handles on the file, while it stores tiles, are the one-pass
// route's two (only its strip reader decodes; the other reads what a damaged strip lacks) or
// the per-tile route's one; the image's own handle is never read (it would keep the file's
// coefficients for the whole job). Both routes give the same package.
TEST(ProgressiveJpeg, FewHandlesReadTheFile) {
    struct Route {
        const char* what;
        bool perTile;
        int ownHandles;  // at most, besides the image's
    };
    const Route routes[] = {{"one-pass", false, 2}, {"per-tile", true, 1}};
    Files packages[2];
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(routes[r].what);
        SplitJobFixture job(MakeRecipe(1, 1, 3), "sheet.jpg");
        ASSERT_TRUE(WriteJpegWithSampling(job.sourcePath, MakeRecipe(1301, 1077, 3, Texture),
                                          {2, 2, 85, true}));
        job.image.Close();
        ASSERT_TRUE(job.image.Open(job.sourcePath));
        job.image.splitPerTileOnly = routes[r].perTile;
        int most = 0, least = 1 << 30;
        job.window.onTile = [&](int) {
            const int n = HandlesOn(job.sourcePath);
            most = std::max(most, n);
            least = std::min(least, n);
        };
        const SplitOutcome o = job.Run();
        ASSERT_EQ(o.end, SplitEnd::Complete) << o.reason;
        EXPECT_EQ(o.onePass, !routes[r].perTile);
        EXPECT_EQ(o.unreadTiles, 0);
        EXPECT_GE(least, 1);  // the image's own handle is counted
        EXPECT_LE(most, 1 + routes[r].ownHandles);
        // No block of the image's own handle was ever read (nothing evicts in so small a job).
        GDALRasterBand* band = job.image.dataset->GetRasterBand(1);
        int bx = 0, by = 0;
        band->GetBlockSize(&bx, &by);
        for (int y = 0; y < job.image.height; y += by) {
            GDALRasterBlock* block = band->TryGetLockedBlockRef(0, y / by);
            EXPECT_EQ(block, nullptr) << "row " << y;
            if (block != nullptr) {
                block->DropLock();
                break;
            }
        }
        packages[r] = PackageFiles(job.Dir());
    }
    EXPECT_EQ(DifferentFiles(packages[0], packages[1]), "");
}
