// The one-pass route of the split export against the per-tile route: the same package byte
// for byte on the sizes that break simpler picks, odd sizes, one, three and four bands, black
// background removed, in narrow bands and chunks with tiles waiting in temporary files, after
// a stop and after a kill; and every source the one-pass route cannot serve takes the
// per-tile route with the bytes it always made.
#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli/CliTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/TextTable.h"
#include "platform/Texts.h"
#include "raster/LargeImage.h"
#include "split/SplitJobFixture.h"
#include "split/tiles/OnePassMaker.h"
#include "split/tiles/OnePassRoute.h"
#include "split/tiles/PendingTiles.h"
#include "split/tiles/SplitTile.h"
#include "split/tiles/TileEncoder.h"

namespace {
namespace fs = std::filesystem;

// Texture with black blocks, zero channels, runs of ones and a varying alpha.
uint8_t Textured(int x, int y, int b) {
    if ((x / 70 + y / 50) % 5 == 0) return 0;
    if (b == 3) return static_cast<uint8_t>((x / 30 + y / 20) % 4 == 0 ? 0 : 128 + (x + y) % 128);
    if ((x + 2 * y) % 11 == 0) return 1;
    return static_cast<uint8_t>(SmoothPixel(x, y, b) + (x * 7 + y * 13) % 31);
}

uint8_t BiLevel(int x, int y, int) { return ((x / 9 + y / 13) % 3) != 0 ? 1 : 0; }

// Small limits: chunks one tile wide, bands a few tiles wide (the coarser levels of the fine
// progression then held whole), and nearly every tile made early waiting in a temporary file.
class SmallLimits {
public:
    SmallLimits() : saved_(OnePassLimitsInUse()) {
        OnePassLimitsInUse().pendingBudget = 20000;
        OnePassLimitsInUse().levelRowsBudget = 1536 * 1024;
        OnePassLimitsInUse().wholeLevelsBudget = 8 << 20;
        OnePassLimitsInUse().chunkBytes = 1;
    }
    ~SmallLimits() { OnePassLimitsInUse() = saved_; }

private:
    OnePassLimits saved_;
};

struct JobRun {
    SplitOutcome outcome;
    Files files;
};

JobRun RunJob(SplitJobFixture& job, bool perTile, std::vector<MbResult> answers = {}) {
    job.image.splitPerTileOnly = perTile;
    JobRun r;
    r.outcome = job.Run(std::move(answers));
    r.files = PackageFiles(job.Dir());
    return r;
}

struct Case {
    const char* what;
    ImageRecipe recipe;
    int deleteBlack;
    bool small;  // with SmallLimits
};

// The package of the per-tile route and the one-pass route's, for a case.
void ExpectSamePackage(const Case& c) {
    SCOPED_TRACE(c.what);
    SplitJobFixture perTile(c.recipe), onePass(c.recipe);
    perTile.image.deleteBlackBG = onePass.image.deleteBlackBG = c.deleteBlack;
    const JobRun expected = RunJob(perTile, true);
    ASSERT_EQ(expected.outcome.end, SplitEnd::Complete) << expected.outcome.reason;
    EXPECT_FALSE(expected.outcome.onePass);
    std::unique_ptr<SmallLimits> limits;
    if (c.small) {
        limits = std::make_unique<SmallLimits>();
        const OnePassLayout layout = ComputeOnePassLayout(
            ComputeSplitPlan(c.recipe.width, c.recipe.height), c.recipe.bands, 0);
        EXPECT_EQ(layout.chunkWidth, 256);
        if (c.recipe.width < 5000) {
            EXPECT_LT(layout.bandWidth, c.recipe.width);
            EXPECT_LT(layout.firstWholeLevel,
                      ComputeSplitPlan(c.recipe.width, c.recipe.height).LevelCount());
        }
    }
    const JobRun got = RunJob(onePass, false);
    ASSERT_EQ(got.outcome.end, SplitEnd::Complete) << got.outcome.reason;
    EXPECT_TRUE(got.outcome.onePass);
    EXPECT_EQ(DifferentFiles(got.files, expected.files), "");
}
}  // namespace

TEST(OnePassRoute, SamePackageAsThePerTileRoute) {
    const Case cases[] = {
        {"8828 wide, one band", MakeRecipe(8828, 300, 1, Textured), 0, false},
        {"9164 wide, three bands", MakeRecipe(9164, 300, 3, Textured), 0, false},
        {"9524 wide, RGBA", MakeRecipe(9524, 260, 4, Textured), 1, false},
        {"odd size, black removed", MakeRecipe(1001, 777, 3, Textured), 1, false},
        {"a level with a tile of no pixels", MakeRecipe(769, 300, 3, Textured), 0, false},
        {"one band, runs of ones", MakeRecipe(530, 270, 1, BiLevel), 1, false},
        {"one tile", MakeRecipe(200, 100, 3, Textured), 0, false},
        {"narrow chunks, 9164 wide", MakeRecipe(9164, 300, 3, Textured), 0, true},
        {"bands, narrow chunks, levels held whole", MakeRecipe(3100, 600, 3, Textured), 0, true},
        {"bands, narrow chunks, levels held whole, RGBA", MakeRecipe(3100, 600, 4, Textured), 1,
         true},
    };
    for (const Case& c : cases) ExpectSamePackage(c);
}

// Stopped after a number of tiles (inside level 0, at its end, among the reduced levels) and
// continued: the package of an uninterrupted run, and no temporary file left at the stop.
TEST(OnePassRoute, StoppedAndContinued) {
    const ImageRecipe recipe = MakeRecipe(2100, 900, 3, Textured);
    SplitJobFixture reference(recipe);
    const JobRun whole = RunJob(reference, true);
    ASSERT_EQ(whole.outcome.end, SplitEnd::Complete);
    const int level0 = 9 * 4;
    SmallLimits limits;
    // Two bands and levels held whole, from the start and from a stop in level 0 or 1.
    for (int32_t first : {0, 1}) {
        const OnePassLayout layout = ComputeOnePassLayout(ComputeSplitPlan(2100, 900), 3, first);
        EXPECT_LT(layout.bandWidth, 2100) << first;
        EXPECT_LT(layout.firstWholeLevel, 7) << first;
    }
    for (int stopAfter : {1, level0 - 1, level0, level0 + 5, 60}) {
        SCOPED_TRACE(stopAfter);
        SplitJobFixture job(recipe);
        const Interruption r = InterruptAndContinue(job, stopAfter, false, [&] {
            const Files stopped = PackageFiles(job.Dir());
            for (const auto& f : stopped) EXPECT_EQ(f.first.find(".tmp"), std::string::npos);
            EXPECT_EQ(stopped.at("map.sko").size(), 16u * stopAfter);
        });
        ASSERT_EQ(r.interrupted.end, SplitEnd::Stopped);
        EXPECT_TRUE(r.interrupted.onePass);
        ASSERT_EQ(r.continued.end, SplitEnd::Complete) << r.continued.reason;
        EXPECT_EQ(DifferentFiles(PackageFiles(job.Dir()), whole.files), "");
    }
}

// Killed: the folder as a kill would leave it after a number of tiles (the configuration
// saved now and then, half-written bytes at the ends, no files of tiles made early) is
// continued into the package of an uninterrupted run, and temporary files found go.
TEST(OnePassRoute, KilledAndContinued) {
    const ImageRecipe recipe = MakeRecipe(2100, 900, 3, Textured);
    SplitJobFixture reference(recipe);
    const JobRun whole = RunJob(reference, true);
    ASSERT_EQ(whole.outcome.end, SplitEnd::Complete);
    SmallLimits limits;
    for (int killAt : {3, 36, 50}) {
        SCOPED_TRACE(killAt);
        SplitJobFixture job(recipe);
        const Interruption r = InterruptAndContinue(job, killAt, true, [&] {
            // What an older version left under its temporary names goes too.
            WriteFileBytes(CPendingTiles::FileName(job.Dir(), 1), "tiles of a killed job");
            for (const std::string ext : {".pack", ".sko"})
                WriteFileBytes(job.Base() + ext, ReadFileBytes(job.Base() + ext) + "12345");
        });
        ASSERT_EQ(r.interrupted.end, SplitEnd::Complete);
        // Tiles made early live in files that have no name once open: a kill leaves none.
        EXPECT_FALSE(r.sawTemporary);
        ASSERT_EQ(r.continued.end, SplitEnd::Complete) << r.continued.reason;
        EXPECT_EQ(DifferentFiles(PackageFiles(job.Dir()), whole.files), "");
    }
}

namespace {
// Overviews in a side file, as GDAL makes them for a file opened read-only.
bool AddExternalOverviews(const std::string& path) {
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    int levels[] = {2};
    return ds && ds->BuildOverviews("AVERAGE", 1, levels, 0, nullptr, nullptr, nullptr) == CE_None;
}
}  // namespace

// Each source the one-pass route cannot serve: the per-tile route, whose package is the one
// the per-tile route makes when it is asked for.
TEST(OnePassRoute, SourcesItCannotServeTakeThePerTileRoute) {
    const ImageRecipe recipe = MakeRecipe(900, 700, 3, Textured);
    struct Fallback {
        const char* what;
        const char* file;
        std::function<bool(const std::string&)> write;
        const char* resampling;
        std::string why;  // what the note says
    };
    const Fallback fallbacks[] = {
        {"complex samples", "map.tif",
         [&](const std::string& p) {
             return WriteSourceImage(p, "GTiff", recipe, GDT_CInt16, {}, false);
         },
         nullptr, FormatText(Tr(txt::kRouteWhySamples), "CInt16")},
        {"bilinear resampling asked for", "map.tif",
         [&](const std::string& p) { return WriteTestImage(p, "GTiff", recipe); }, "BILINEAR",
         "GDAL_RASTERIO_RESAMPLING=BILINEAR"},
    };
    for (const Fallback& f : fallbacks) {
        SCOPED_TRACE(f.what);
        JobRun runs[2];
        for (int route = 0; route < 2; ++route) {
            SplitJobFixture job(MakeRecipe(1, 1, 3), f.file);
            ASSERT_TRUE(f.write(job.sourcePath));
            job.image.Close();
            ASSERT_TRUE(job.image.Open(job.sourcePath));
            if (f.resampling) CPLSetConfigOption("GDAL_RASTERIO_RESAMPLING", f.resampling);
            runs[route] = RunJob(job, route == 0);
            CPLSetConfigOption("GDAL_RASTERIO_RESAMPLING", nullptr);
            ASSERT_EQ(runs[route].outcome.end, SplitEnd::Complete) << runs[route].outcome.reason;
            EXPECT_FALSE(runs[route].outcome.onePass);
            // Asked for, the per-tile route says nothing; taken otherwise, it says why (the
            // export dialog shows it when the job ends).
            std::string note = "none";
            for (const SentMessage& m : job.window.sent)
                if (m.message == WM_SPLIT_PROGRESS) note = m.progress.routeNote;
            if (route == 0)
                EXPECT_EQ(note, "");
            else
                EXPECT_NE(note.find(f.why), std::string::npos) << note;
        }
        EXPECT_EQ(DifferentFiles(runs[1].files, runs[0].files), "");
    }
}

// Samples other than bytes, with values below 0, above 255 and halfway between two bytes:
// read once, converted as GDAL converts them, the per-tile route's package.
TEST(OnePassRoute, SamplesOtherThanBytes) {
    auto wide = [](int x, int y, int b) {
        if ((x / 70 + y / 50) % 5 == 0) return 0.0;
        return ((x * 7 + y * 13 + b * 101) % 1200) / 2.0 - 250.0;
    };
    struct Type {
        GDALDataType type;
        std::vector<std::string> options;
    };
    const Type types[] = {
        {GDT_UInt16, {}},
        {GDT_Int16, {"TILED=YES", "COMPRESS=DEFLATE"}},
        {GDT_UInt32, {"INTERLEAVE=BAND"}},
        {GDT_Int32, {}},
        {GDT_Float32, {"TILED=YES"}},
        {GDT_Float64, {"COMPRESS=LZW", "BLOCKYSIZE=7"}},
    };
    for (const Type& t : types) {
        SCOPED_TRACE(GDALGetDataTypeName(t.type));
        JobRun runs[2];
        for (int route = 0; route < 2; ++route) {
            SplitJobFixture job(MakeRecipe(1, 1, 3), "map.tif");
            ASSERT_TRUE(
                WriteSourceImage(job.sourcePath, "GTiff", 1100, 650, 3, t.type, wide, t.options));
            job.image.Close();
            ASSERT_TRUE(job.image.Open(job.sourcePath));
            job.image.deleteBlackBG = 1;
            runs[route] = RunJob(job, route == 0);
            ASSERT_EQ(runs[route].outcome.end, SplitEnd::Complete) << runs[route].outcome.reason;
            EXPECT_EQ(runs[route].outcome.onePass, route == 1);
        }
        EXPECT_EQ(DifferentFiles(runs[1].files, runs[0].files), "");
    }
}

// Files with overviews (internal, in an ".ovr" file, Imagine) and JPEG files: the levels GDAL
// reads at full resolution come from one pass over the image, the levels it reads from an
// overview (a DCT scale of a JPEG file) from one pass over that overview, and the package is
// the per-tile route's. JPEG-compressed GeoTIFFs: one pass over the image for the levels it
// serves, the levels read from the blocks' scaled decodings tile by tile.
TEST(OnePassRoute, FilesWithOverviews) {
    const ImageRecipe recipe = MakeRecipe(2100, 1700, 3, Textured);
    const ImageRecipe odd = MakeRecipe(2101, 1699, 3, Textured);
    const ImageRecipe grey = MakeRecipe(1999, 1201, 1, Textured);
    const ImageRecipe twoScales = MakeRecipe(1019, 701, 1, Textured);
    // The bottom-right tile of level 1 (factor 1.5) is 5 x 5 source pixels read into 3 x 3:
    // GDAL reads it from the overview of factor 2, the rest of the level at full resolution.
    const ImageRecipe mixed = MakeRecipe(384 * 3 + 5, 384 * 2 + 5, 3, Textured);
    // Gathered from strips of its scaled decodings, the bottom tiles of levels 4 to 6 of this
    // JPEG-compressed GeoTIFF differ from GDAL's reads of their windows.
    const ImageRecipe bottomEdge = MakeRecipe(2451, 2573, 3, Textured);
    struct Overviews {
        const char* what;
        const char* file;
        ImageRecipe recipe;
        int deleteBlack;
        std::function<bool(const std::string&)> write;
        int32_t perTileLevel = -1;      // the level read tile by tile, if any
        bool overviewsPerTile = false;  // levels read from overviews: tile by tile
    };
    const Overviews cases[] = {
        {"internal overviews", "map.tif", recipe, 0,
         [&](const std::string& p) {
             return WriteSourceImage(p, "GTiff", recipe, GDT_Byte, {"TILED=YES"}, true);
         }},
        {"internal overviews, odd size, black removed", "map.tif", odd, 1,
         [&](const std::string& p) {
             return WriteSourceImage(p, "GTiff", odd, GDT_Byte, {"TILED=YES"}, true);
         }},
        {"internal overviews, a level read from two rasters", "map.tif", mixed, 0,
         [&](const std::string& p) {
             return WriteSourceImage(p, "GTiff", mixed, GDT_Byte, {"TILED=YES"}, true);
         },
         1},
        {"overviews in an .ovr file", "map.tif", recipe, 1,
         [&](const std::string& p) {
             return WriteSourceImage(p, "GTiff", recipe, GDT_UInt16, {}, false) &&
                    AddExternalOverviews(p);
         }},
        {"Imagine file with overviews", "map.img", recipe, 0,
         [&](const std::string& p) {
             return WriteSourceImage(p, "HFA", recipe, GDT_Byte, {}, true);
         }},
        // GDAL reads reduced windows of a JPEG file from its DCT-scaled decodings.
        {"baseline JPEG, 4:2:0, odd size", "map.jpg", odd, 0,
         [&](const std::string& p) { return WriteTestImage(p, "JPEG", odd); }},
        {"baseline JPEG, black removed", "map.jpg", recipe, 1,
         [&](const std::string& p) { return WriteTestImage(p, "JPEG", recipe); }},
        {"baseline JPEG, one band", "map.jpg", grey, 0,
         [&](const std::string& p) { return WriteTestImage(p, "JPEG", grey); }},
        {"baseline JPEG, two DCT scales, one band", "map.jpg", twoScales, 0,
         [&](const std::string& p) { return WriteTestImage(p, "JPEG", twoScales); }},
        // The GeoTIFF driver reads reduced windows of JPEG-compressed blocks from their
        // DCT-scaled decodings, overviews that only its reads see.
        {"JPEG-compressed tiled GeoTIFF, YCbCr", "map.tif", odd, 1,
         [&](const std::string& p) {
             return WriteSourceImage(p, "GTiff", odd, GDT_Byte,
                                     {"COMPRESS=JPEG", "TILED=YES", "PHOTOMETRIC=YCBCR"}, false);
         },
         -1, true},
        {"JPEG-compressed tiled GeoTIFF, RGB", "map.tif", bottomEdge, 0,
         [&](const std::string& p) {
             return WriteSourceImage(p, "GTiff", bottomEdge, GDT_Byte,
                                     {"COMPRESS=JPEG", "TILED=YES", "JPEG_QUALITY=80"}, false);
         },
         -1, true},
        {"JPEG-compressed GeoTIFF in strips, YCbCr", "map.tif", recipe, 0,
         [&](const std::string& p) {
             return WriteSourceImage(p, "GTiff", recipe, GDT_Byte,
                                     {"COMPRESS=JPEG", "PHOTOMETRIC=YCBCR"}, false);
         },
         -1, true},
        {"JPEG-compressed GeoTIFF in strips, one band", "map.tif", grey, 0,
         [&](const std::string& p) {
             return WriteSourceImage(p, "GTiff", grey, GDT_Byte, {"COMPRESS=JPEG"}, false);
         },
         -1, true},
    };
    for (const Overviews& c : cases) {
        SCOPED_TRACE(c.what);
        const SplitPlan plan = ComputeSplitPlan(c.recipe.width, c.recipe.height);
        JobRun runs[2];
        for (int route = 0; route < 2; ++route) {
            SplitJobFixture job(MakeRecipe(1, 1, c.recipe.bands), c.file);
            ASSERT_TRUE(c.write(job.sourcePath));
            job.image.Close();
            ASSERT_TRUE(job.image.Open(job.sourcePath));
            job.image.deleteBlackBG = c.deleteBlack;
            if (route == 1) {
                GDALDatasetUniquePtr ds = OpenRasterAgain(job.sourcePath, c.recipe.width,
                                                          c.recipe.height, c.recipe.bands, false);
                ASSERT_TRUE(ds);
                const int32_t levels = FullResolutionLevels(ds.get(), plan);
                EXPECT_GT(levels, 0);
                EXPECT_LT(levels, plan.LevelCount());
                for (const OnePassSegment& s : PlanOnePassSegments(ds.get(), plan)) {
                    const bool perTile =
                        (s.firstLevel <= c.perTileLevel && c.perTileLevel < s.endLevel) ||
                        (c.overviewsPerTile && s.raster.overview >= 0);
                    EXPECT_EQ(s.onePass, !perTile) << s.firstLevel;
                }
            }
            runs[route] = RunJob(job, route == 0);
            ASSERT_EQ(runs[route].outcome.end, SplitEnd::Complete) << runs[route].outcome.reason;
            EXPECT_EQ(runs[route].outcome.onePass, route == 1);
        }
        EXPECT_EQ(DifferentFiles(runs[1].files, runs[0].files), "");
    }
}

// A GeoTIFF with overviews and a JPEG file, stopped or killed in the one-pass levels, at their
// end and in the per-tile levels, and continued: the package of an uninterrupted run.
TEST(OnePassRoute, SourcesWithOverviewsStoppedOrKilledAndContinued) {
    const ImageRecipe recipe = MakeRecipe(2100, 1700, 3, Textured);
    struct Source {
        const char* file;
        std::function<bool(const std::string&)> write;
    };
    const Source sources[] = {
        {"map.tif",
         [&](const std::string& p) {
             return WriteSourceImage(p, "GTiff", recipe, GDT_Byte, {}, true);
         }},
        {"map.jpg", [&](const std::string& p) { return WriteTestImage(p, "JPEG", recipe); }},
        // Its levels read from the blocks' scaled decodings are made interleaved, tile by
        // tile, and taken in order.
        {"map.tif",
         [&](const std::string& p) {
             return WriteSourceImage(p, "GTiff", recipe, GDT_Byte,
                                     {"COMPRESS=JPEG", "TILED=YES", "PHOTOMETRIC=YCBCR"}, false);
         }},
    };
    const SplitPlan plan = ComputeSplitPlan(recipe.width, recipe.height);
    for (const Source& s : sources) {
        SCOPED_TRACE(std::string(s.file) + " #" + std::to_string(&s - sources));
        auto prepare = [&](SplitJobFixture& job) {
            ASSERT_TRUE(s.write(job.sourcePath));
            job.image.Close();
            ASSERT_TRUE(job.image.Open(job.sourcePath));
        };
        SplitJobFixture reference(MakeRecipe(1, 1, 3), s.file);
        prepare(reference);
        const JobRun whole = RunJob(reference, true);
        ASSERT_EQ(whole.outcome.end, SplitEnd::Complete);
        GDALDatasetUniquePtr ds =
            OpenRasterAgain(reference.sourcePath, recipe.width, recipe.height, 3, false);
        ASSERT_TRUE(ds);
        const int32_t full = FullResolutionLevels(ds.get(), plan);
        const int head = static_cast<int>(plan.TilesBefore(full));
        ASSERT_LT(head, plan.tileTotal);
        // Also in the second level read from an overview, whose first tiles were made before
        // the first one's last.
        const int second = static_cast<int>(plan.TilesBefore(full + 1)) + 2;
        for (const int at : {5, head, head + 3, second}) {
            for (const bool kill : {false, true}) {
                SCOPED_TRACE(std::to_string(at) + (kill ? " killed" : " stopped"));
                SplitJobFixture job(MakeRecipe(1, 1, 3), s.file);
                prepare(job);
                const Interruption r = InterruptAndContinue(job, at, kill);
                ASSERT_EQ(r.interrupted.end, kill ? SplitEnd::Complete : SplitEnd::Stopped);
                ASSERT_EQ(r.continued.end, SplitEnd::Complete) << r.continued.reason;
                EXPECT_EQ(DifferentFiles(PackageFiles(job.Dir()), whole.files), "");
            }
        }
    }
}

// The other layouts and formats it serves: the same package as the per-tile route's.
TEST(OnePassRoute, OtherLayoutsAndFormats) {
    const ImageRecipe recipe = MakeRecipe(1100, 650, 3, Textured);
    struct Format {
        const char* what;
        const char* file;
        const char* driver;
        std::vector<std::string> options;
    };
    const Format formats[] = {
        {"band-interleaved tiled DEFLATE GeoTIFF",
         "map.tif",
         "GTiff",
         {"INTERLEAVE=BAND", "TILED=YES", "COMPRESS=DEFLATE"}},
        {"LZW GeoTIFF in strips of 7 rows", "map.tif", "GTiff", {"COMPRESS=LZW", "BLOCKYSIZE=7"}},
        {"Imagine file", "map.img", "HFA", {}},
        {"BMP file", "map.bmp", "BMP", {}},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.what);
        JobRun runs[2];
        for (int route = 0; route < 2; ++route) {
            SplitJobFixture job(MakeRecipe(1, 1, 3), f.file);
            ASSERT_TRUE(
                WriteSourceImage(job.sourcePath, f.driver, recipe, GDT_Byte, f.options, false));
            job.image.Close();
            ASSERT_TRUE(job.image.Open(job.sourcePath));
            runs[route] = RunJob(job, route == 0);
            ASSERT_EQ(runs[route].outcome.end, SplitEnd::Complete) << runs[route].outcome.reason;
            EXPECT_EQ(runs[route].outcome.onePass, route == 1);
        }
        EXPECT_EQ(DifferentFiles(runs[1].files, runs[0].files), "");
    }
}

// The self-check finds a GDAL that reads reduced tiles differently from the pick (here one
// told to resample bilinearly), and passes GDAL as it is.
TEST(OnePassRoute, SelfCheckFindsAReadThatDiffers) {
    TempDir dir;
    const std::string path = dir.File("map.tif");
    ASSERT_TRUE(WriteTestImage(path, "GTiff", MakeRecipe(1001, 777, 3, Textured)));
    const SplitPlan plan = ComputeSplitPlan(1001, 777);
    GDALDatasetUniquePtr a(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    GDALDatasetUniquePtr b(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(OnePassRefusal(a.get()), "");
    EXPECT_EQ(OnePassSelfCheck(plan, a.get(), b.get(), 3, false), "");
    CPLSetConfigOption("GDAL_RASTERIO_RESAMPLING", "BILINEAR");
    const std::string found = OnePassSelfCheck(plan, a.get(), b.get(), 3, false);
    EXPECT_FALSE(OnePassRefusal(a.get()).empty());
    CPLSetConfigOption("GDAL_RASTERIO_RESAMPLING", nullptr);
    EXPECT_NE(found.find("tile 1/"), std::string::npos) << found;
}

// The self-check covers the levels read from overviews: it passes GDAL as it is, and finds
// a level gathered from another overview than GDAL's, and a GDAL that resamples the overviews.
TEST(OnePassRoute, SelfCheckCoversOverviewLevels) {
    TempDir dir;
    const std::string path = dir.File("map.tif");
    ASSERT_TRUE(
        WriteSourceImage(path, "GTiff", MakeRecipe(2101, 1699, 3, Textured), GDT_Byte, {}, true));
    const SplitPlan plan = ComputeSplitPlan(2101, 1699);
    GDALDatasetUniquePtr a = OpenRasterAgain(path, 2101, 1699, 3, true);
    GDALDatasetUniquePtr b = OpenRasterAgain(path, 2101, 1699, 3, false);
    ASSERT_TRUE(a && b);
    const std::vector<OnePassSegment> segments = PlanOnePassSegments(a.get(), plan);
    // Overview levels only: the image's own levels would find the resampling first.
    std::vector<OnePassSegment> overviewLevels;
    for (const OnePassSegment& s : segments)
        if (s.raster.overview >= 0) overviewLevels.push_back(s);
    ASSERT_EQ(overviewLevels.size(), 2u);
    EXPECT_EQ(OnePassSelfCheck(plan, a.get(), b.get(), 3, false, nullptr, overviewLevels), "");
    std::vector<OnePassSegment> swapped = overviewLevels;
    std::swap(swapped[0].raster, swapped[1].raster);
    const std::string wrong = OnePassSelfCheck(plan, a.get(), b.get(), 3, false, nullptr, swapped);
    EXPECT_NE(wrong.find("tile " + std::to_string(swapped[0].firstLevel) + "/"), std::string::npos)
        << wrong;
    CPLSetConfigOption("GDAL_RASTERIO_RESAMPLING", "BILINEAR");
    const std::string resampled =
        OnePassSelfCheck(plan, a.get(), b.get(), 3, false, nullptr, overviewLevels);
    CPLSetConfigOption("GDAL_RASTERIO_RESAMPLING", nullptr);
    EXPECT_NE(resampled.find("tile " + std::to_string(overviewLevels[0].firstLevel) + "/"),
              std::string::npos)
        << resampled;
}

// The self-check reads at most its budget of the source (2 % of it, here its floor) however
// many levels there are, in strips and in tiles, and still finds a GDAL that resamples. In
// small tiles the last tile of level 1 is checked whole: its window is two tiles wide and
// high, and read row by row through GDAL's direct IO (which passes by the block cache) its
// tiles were fetched again for every row. A stop ends it at once.
TEST(OnePassRoute, SelfCheckReadsLittleOfTheSource) {
    struct Layout {
        std::vector<std::string> options;
        int w, h;
    };
    const Layout layouts[] = {{{}, 3000, 2500},
                              {{"TILED=YES"}, 3000, 2500},
                              {{"BLOCKYSIZE=16"}, 3000, 2500},
                              {{"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"}, 2688, 2176}};
    for (const Layout& layout : layouts) {
        const int w = layout.w, h = layout.h;
        SCOPED_TRACE(layout.options.empty() ? "strips of a row" : layout.options.back());
        TempDir dir;
        const std::string path = dir.File("map.tif");
        ASSERT_TRUE(WriteSourceImage(
            path, "GTiff", w, h, 3, GDT_Byte, [](int x, int y, int b) { return Textured(x, y, b); },
            layout.options));
        const SplitPlan plan = ComputeSplitPlan(w, h);
        for (const char* resampling : {"NEAREST", "BILINEAR"}) {
            SCOPED_TRACE(resampling);
            GDALDatasetUniquePtr full = OpenRasterAgain(path, w, h, 3, true);
            GDALDatasetUniquePtr tiles = OpenRasterAgain(path, w, h, 3, false);
            ASSERT_TRUE(full && tiles);
            const int64_t budget = OnePassCheckBudget(tiles.get());
            EXPECT_EQ(budget, int64_t{1} << 20);
            CPLSetConfigOption("GDAL_RASTERIO_RESAMPLING", resampling);
            const int64_t before = BytesReadByProcess();
            const std::string found = OnePassSelfCheck(plan, full.get(), tiles.get(), 3, false);
            const int64_t read = BytesReadByProcess() - before;
            CPLSetConfigOption("GDAL_RASTERIO_RESAMPLING", nullptr);
            // The budget, and the block offsets GDAL reads when it first needs them.
            EXPECT_LE(read, budget + (int64_t{256} << 10));
            if (EQUAL(resampling, "NEAREST"))
                EXPECT_EQ(found, "");
            else
                EXPECT_NE(found, "");
        }
        // Stopped, it ends before it reads anything and proves nothing.
        GDALDatasetUniquePtr full = OpenRasterAgain(path, w, h, 3, true);
        GDALDatasetUniquePtr tiles = OpenRasterAgain(path, w, h, 3, false);
        const std::atomic<int32_t> stop{1};
        const int64_t before = BytesReadByProcess();
        EXPECT_EQ(OnePassSelfCheck(plan, full.get(), tiles.get(), 3, false, &stop), "stopped");
        EXPECT_LE(BytesReadByProcess() - before, int64_t{64} << 10);
    }
}

// The coarse progression (factors 1, 2, 4, 8, chosen for images of more than 90000 tiles)
// on a small image, in narrow bands, from the start and from a resume point inside level 1:
// every tile taken is the per-tile route's.
TEST(OnePassRoute, CoarseProgressionFromTheStartAndFromAResumePoint) {
    TempDir dir;
    const std::string path = dir.File("map.tif");
    const int w = 3000, h = 700;
    ASSERT_TRUE(WriteTestImage(path, "GTiff", MakeRecipe(w, h, 3, Textured)));
    SplitPlan plan;
    plan.width = w;
    plan.height = h;
    for (int L = 0; L < 4; ++L) {
        PyramidLevel level;
        level.factor = PyramidFactor(L, false);
        level.columns = static_cast<int32_t>(std::ceil(w / level.factor / 256));
        level.rows = static_cast<int32_t>(std::ceil(h / level.factor / 256));
        plan.levels.push_back(level);
        plan.tileTotal += LevelTiles(level);
    }
    ASSERT_EQ(plan.levels[3].factor, 8);
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(ds);
    SmallLimits limits;
    for (const int64_t from : {int64_t{0}, plan.TilesBefore(1) + 5}) {
        SCOPED_TRACE(from);
        std::vector<TileId> tiles;
        for (int32_t L = 0; L < plan.LevelCount(); ++L)
            for (int32_t i = 0; i < plan.levels[L].rows; ++i)
                for (int32_t j = 0; j < plan.levels[L].columns; ++j)
                    if (plan.SequenceNumber(L, i, j) >= from) tiles.push_back({L, i, j});
        COnePassMaker maker(plan, 3, true, tiles, dir.path(), OpenRasterAgain(path, w, h, 3, true),
                            OpenRasterAgain(path, w, h, 3, false));
        ASSERT_TRUE(maker.Started());
        EXPECT_LT(maker.Layout().bandWidth, w);
        for (const TileId& id : tiles) {
            const MadeTile& made = maker.Take();
            ASSERT_TRUE(made.ok) << made.error;
            const TileWindow win = ComputeTileWindow(plan, id.level, id.row, id.column);
            const std::vector<uint8_t> tile =
                FinishTile(ReadTileFrom(ds.get(), 3, win), win, 3, 256, true);
            std::vector<uint8_t> expected;
            std::string why;
            ASSERT_TRUE(EncodeTileInMemory(tile.data(), 3, 256, &expected, &why));
            EXPECT_TRUE(made.jpeg == expected) << id.level << "/" << id.row << "/" << id.column;
            maker.Done();
        }
        EXPECT_GT(maker.SpilledTiles(), 0);
    }
}

// The coarse progression through the whole job: tiles of 4 pixels make an image of 1204 x
// 1204 pixels one of more than 90000 level-0 tiles.
TEST(OnePassRoute, CoarseProgressionPackage) {
    // Level 0 of 6 x 4 tiles is beyond the fine progression's limit once that is lowered to
    // 23 tiles: the same rule as 90001 tiles, without cutting them.
    struct CoarseFrom53 {
        int64_t saved = SetFinePyramidTileLimit(23);
        ~CoarseFrom53() { SetFinePyramidTileLimit(saved); }
    } coarse;
    const ImageRecipe recipe = MakeRecipe(1300, 800, 3, Textured);
    const SplitPlan plan = ComputeSplitPlan(1300, 800);
    ASSERT_EQ(LevelTiles(plan.levels[0]), 24);
    ASSERT_EQ(plan.LevelCount(), 3);
    ASSERT_EQ(plan.levels[1].factor, 2);
    ASSERT_EQ(plan.levels[2].factor, 4);
    JobRun runs[2];
    for (int route = 0; route < 2; ++route) {
        SplitJobFixture job(recipe);
        runs[route] = RunJob(job, route == 0);
        ASSERT_EQ(runs[route].outcome.end, SplitEnd::Complete) << runs[route].outcome.reason;
        EXPECT_EQ(runs[route].outcome.onePass, route == 1);
    }
    EXPECT_EQ(DifferentFiles(runs[1].files, runs[0].files), "");
    // The GCP file describes the coarse levels too.
    EXPECT_NE(runs[0].files.at("map.GCP").find("\r\n3\r\n"), std::string::npos)
        << runs[0].files.at("map.GCP");
}

// The command line says on standard error when a job reads its source tile by tile, and why;
// a job on the one-pass route says nothing of it.
TEST(OnePassRoute, CommandLineSaysWhenTilesAreReadOneByOne) {
    struct Source {
        GDALDataType type;
        const char* says;  // null: nothing
    };
    const Source sources[] = {
        {GDT_Byte, nullptr},
        {GDT_CInt16, "This split reads the image tile by tile (samples of type CInt16)"},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(GDALGetDataTypeName(s.type));
        TempDir temp;
        const std::string path = temp.File("map.tif");
        ASSERT_TRUE(WriteSourceImage(path, "GTiff", 600, 400, 3, s.type,
                                     [](int x, int y, int b) { return Textured(x, y, b); }));
        ASSERT_TRUE(CreateOneDirectory(temp.File("out")));
        const CliResult r = RunCli("--lang en split " + ShellQuote(path) + " " +
                                   ShellQuote(temp.File("out")) + " --recut");
        EXPECT_EQ(r.status, 0) << r.err;
        if (s.says)
            EXPECT_NE(r.err.find(s.says), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("tile by tile"), std::string::npos) << r.err;
    }
}
