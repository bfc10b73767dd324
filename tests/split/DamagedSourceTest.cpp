// A source file with a damaged block: the export still completes, every route gives the same
// package (the one-pass route reads the tiles that touch the damaged strip on their own), and
// the number of tiles that lost pixels is reported instead of passing in silence.
#include <cpl_string.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "cli/CliTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/TextTable.h"
#include "platform/Texts.h"
#include "split/SplitJobFixture.h"
#include "support/TestImages.h"

namespace {
// A 600 x 500 three-band DEFLATE-tiled GeoTIFF whose block (col, row) of 64 x 64 pixels is
// overwritten with garbage, so that GDAL fails to read it.
bool WriteDamagedTiff(const std::string& path, int blockCol, int blockRow) {
    const ImageRecipe recipe = MakeRecipe(600, 500, 3, SmoothPixel);
    GDALAllRegister();
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (!mem || !gtiff) return false;
    GDALDatasetUniquePtr src(mem->Create("", recipe.width, recipe.height, 3, GDT_Byte, nullptr));
    std::vector<uint8_t> px(static_cast<size_t>(recipe.width) * recipe.height * 3);
    for (int y = 0; y < recipe.height; ++y)
        for (int x = 0; x < recipe.width; ++x)
            for (int b = 0; b < 3; ++b)
                px[(static_cast<size_t>(y) * recipe.width + x) * 3 + b] = recipe.pixel(x, y, b);
    if (src->RasterIO(GF_Write, 0, 0, recipe.width, recipe.height, px.data(), recipe.width,
                      recipe.height, GDT_Byte, 3, nullptr, 3, recipe.width * 3, 1,
                      nullptr) != CE_None)
        return false;
    double gt[6] = {500000, 1, 0, 4000000, 0, -1};
    src->SetGeoTransform(gt);
    CPLStringList options;
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", "64");
    options.SetNameValue("BLOCKYSIZE", "64");
    options.SetNameValue("COMPRESS", "DEFLATE");
    GDALDatasetUniquePtr out(
        gtiff->CreateCopy(path.c_str(), src.get(), FALSE, options.List(), nullptr, nullptr));
    if (!out) return false;
    out.reset();
    GDALDatasetUniquePtr written(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    if (!written) return false;
    const char* offset = written->GetRasterBand(1)->GetMetadataItem(
        CPLSPrintf("BLOCK_OFFSET_%d_%d", blockCol, blockRow), "TIFF");
    if (offset == nullptr) return false;
    const long long at = std::atoll(offset);
    written.reset();
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    const std::string garbage(48, '\xA5');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    return static_cast<bool>(f);
}

// A file written by `driver` and cut to `keep` of its length.
bool WriteCutShort(const std::string& path, const char* driver, double keep) {
    if (!WriteTestImage(path, driver, MakeRecipe(600, 500, 3, SmoothPixel))) return false;
    const std::string bytes = ReadFileBytes(path);
    return WriteFileBytes(path, bytes.substr(0, static_cast<size_t>(bytes.size() * keep)));
}
}  // namespace

// Every route completes with the package of the single-threaded route and counts the tiles
// that lost pixels: a damaged block, a striped GeoTIFF cut short (whose rows before the cut
// the reads straight from the file must keep) and a JPEG cut short (which GDAL reads as grey
// without a word).
TEST(DamagedSource, ExportCompletesAndCountsTilesThatLostPixels) {
    struct Damage {
        const char* what;
        const char* file;
        std::function<bool(const std::string&)> write;
        int64_t atLeast;  // tiles that lost pixels
    };
    const Damage damages[] = {
        // pixels 320..383 x 128..191: level 0 tile (0, 1); every reduced level reads across it
        {"damaged block", "damaged.tif",
         [](const std::string& p) { return WriteDamagedTiff(p, 5, 2); }, 2},
        {"striped GeoTIFF cut short", "damaged.tif",
         [](const std::string& p) { return WriteCutShort(p, "GTiff", 0.6); }, 3},
        {"JPEG cut short", "damaged.jpg",
         [](const std::string& p) { return WriteCutShort(p, "JPEG", 0.5); }, 3},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        TempDir temp;
        const std::string path = temp.File(d.file);
        ASSERT_TRUE(d.write(path));

        const char* routes[3] = {"single-threaded", "per-tile", "one-pass"};
        Files packages[3];
        int64_t unread[3] = {};
        for (int route = 0; route < 3; ++route) {
            SCOPED_TRACE(routes[route]);
            const std::string folder = temp.File(routes[route]);
            ASSERT_TRUE(CreateOneDirectory(folder));
            CLargeImage image;
            ASSERT_TRUE(image.Open(path));
            RecordingWindow window;
            ScriptedQuestions questions;
            image.outputFolder = folder;
            image.progressWindow = &window;
            image.splitSingleThreaded = route == 0;
            image.splitPerTileOnly = route == 1;
            const SplitOutcome o = RunSplitJob(image);
            EXPECT_EQ(o.end, SplitEnd::Complete);
            EXPECT_EQ(o.onePass, route == 2);
            EXPECT_TRUE(o.packageComplete);
            unread[route] = o.unreadTiles;
            // The last progress record carries the same count for the export dialog.
            int32_t lastCount = -1;
            for (const SentMessage& m : window.sent)
                if (m.message == WM_SPLIT_PROGRESS && m.lParam == kProgressTile)
                    lastCount = m.progress.unreadTiles;
            EXPECT_EQ(lastCount, o.unreadTiles);
            packages[route] = PackageFiles(folder + "/damaged");
        }
        EXPECT_GE(unread[0], d.atLeast);
        for (int route = 1; route < 3; ++route) {
            EXPECT_EQ(unread[route], unread[0]) << routes[route];
            EXPECT_EQ(DifferentFiles(packages[route], packages[0]), "")
                << routes[route]
                << ": a failed read of a whole strip must not whiten its sound tiles";
        }
    }
}

TEST(DamagedSource, CommandLineWarnsButSucceeds) {
    TempDir temp;
    const std::string path = temp.File("damaged.tif");
    ASSERT_TRUE(WriteDamagedTiff(path, 1, 1));
    ASSERT_TRUE(CreateOneDirectory(temp.File("out")));
    const CliResult r = RunCli("--lang en split " + ShellQuote(path) + " " +
                               ShellQuote(temp.File("out")) + " --recut");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: The image file is damaged"), std::string::npos) << r.err;
}

TEST(DamagedSource, SoundSourceReportsNothing) {
    SplitJobFixture job(MakeRecipe(300, 300, 3, SmoothPixel));
    const SplitOutcome o = job.Run();
    EXPECT_EQ(o.end, SplitEnd::Complete);
    EXPECT_EQ(o.unreadTiles, 0);
}

// A progressive JPEG that GDAL will not decode within libjpeg's memory limit (here made
// small; 500 MB by default) ends the job at once with the reason, instead of a package of
// white tiles; within the limit it is cut as any source.
TEST(DamagedSource, AProgressiveJpegGdalCannotDecodeEndsTheJobAtOnce) {
    TempDir temp;
    const std::string path = temp.File("progressive.jpg");
    ASSERT_TRUE(WriteSourceImage(path, "JPEG", 600, 400, 3, GDT_Byte,
                                 [](int x, int y, int b) { return SmoothPixel(x, y, b); },
                                 {"PROGRESSIVE=ON"}));
    for (const bool limited : {true, false}) {
        SCOPED_TRACE(limited);
        const std::string folder = temp.File(limited ? "limited" : "free");
        ASSERT_TRUE(CreateOneDirectory(folder));
        if (limited) setenv("JPEGMEM", "100", 1);  // 100 KB for libjpeg, which GDAL then keeps
        CLargeImage image;
        ASSERT_TRUE(image.Open(path));
        RecordingWindow window;
        ScriptedQuestions questions;
        image.outputFolder = folder;
        image.progressWindow = &window;
        const SplitOutcome o = RunSplitJob(image);
        unsetenv("JPEGMEM");
        if (limited) {
            EXPECT_EQ(o.end, SplitEnd::Failed);
            const std::string says = FormatText(Tr(txt::kSplitProgressiveJpeg), "");
            EXPECT_EQ(o.reason.compare(0, 12, says, 0, 12), 0) << o.reason;
            EXPECT_EQ(window.tiles, 0);
        } else {
            EXPECT_EQ(o.end, SplitEnd::Complete) << o.reason;
            EXPECT_EQ(o.unreadTiles, 0);
        }
    }
}
