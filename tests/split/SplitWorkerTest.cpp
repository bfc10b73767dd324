/*
 * Checks the files and messages of complete split jobs. Every tile is decoded from the pack
 * through the index file and compared with what GDAL reads from the source at that level, white
 * outside the image and with the background rule applied. The level file's 32-bit values and the
 * index file's 64-bit size and offset pairs are read little-endian by Int64s. Pack bytes at even
 * positions are XORed with 0xB9 before JPEG decoding. Further tests cover the message sequence,
 * the remaining-time estimate, the folder mode taken when the index file cannot be opened, the
 * report of each failed end, and non-ASCII names.
 */
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/TextTable.h"
#include "split/package/SplitConfig.h"
#include "split/SplitJobFixture.h"
#include "split/package/SplitPlan.h"

namespace {
// Splits bytes into little-endian values of width 4 or 8 bytes and ignores a short tail. With
// width 4 the low 32 bits are sign-extended, so FF FF FF FF gives -1; with width 8 they are taken
// as they are.
std::vector<int64_t> Int64s(const std::string& bytes, size_t width) {
    std::vector<int64_t> v(bytes.size() / width);
    for (size_t i = 0; i < v.size(); ++i) {
        uint64_t x = 0;
        // Walks from the highest byte of each value down to its lowest, shifting in one byte at a
        // time.
        for (size_t b = width; b-- > 0;) x = (x << 8) | static_cast<uint8_t>(bytes[width * i + b]);
        v[i] = width == 4 ? static_cast<int32_t>(x) : static_cast<int64_t>(x);
    }
    return v;
}

// What a reader of the package must see in tile (L, i, j): the source window as GDAL reads
// it at the level's resolution, white outside the image, with the background rule applied.
std::vector<uint8_t> ExpectedTile(GDALDataset* src, const SplitPlan& plan, int32_t L, int32_t i,
                                  int32_t j, bool deleteBlack) {
    const int bands = src->GetRasterCount();
    const TileWindow w = ComputeTileWindow(plan, L, i, j);
    // Starts all white, so the parts of a 256 x 256 tile beyond the image's right and lower edges
    // stay 255.
    std::vector<uint8_t> tile(256 * 256 * bands, 255);
    if (w.outWidth > 0 && w.outHeight > 0) {
        std::vector<uint8_t> part(static_cast<size_t>(w.outWidth) * w.outHeight * bands);
        // Reads pixel-interleaved (pixel spacing bands, band spacing 1) at the window's output
        // size, so GDAL does the reduction for coarser levels.
        EXPECT_EQ(src->RasterIO(GF_Read, w.x, w.y, w.width, w.height, part.data(), w.outWidth,
                                w.outHeight, GDT_Byte, bands, nullptr, bands, 0, 1, nullptr),
                  CE_None);
        // Copies each output row into the top-left corner of the 256-wide tile.
        for (int y = 0; y < w.outHeight; ++y)
            std::copy_n(&part[static_cast<size_t>(y) * w.outWidth * bands], w.outWidth * bands,
                        &tile[static_cast<size_t>(y) * 256 * bands]);
    }
    if (bands == 1) {
        // One band: walks back from the last sample and whitens the trailing run of ones; it stops
        // at the first value other than 1, so white padding at the end leaves the run untouched.
        for (size_t k = tile.size(); k > 0 && tile[k - 1] == 1; --k) tile[k - 1] = 255;
    } else if (deleteBlack) {
        // Several bands with black removal: every zero sample turns white on its own, even when
        // its pixel's other channels are not zero.
        for (uint8_t& b : tile)
            if (b == 0) b = 255;
    }
    return tile;
}

// Decodes one JPEG held in memory; 256 x 256 x bands samples, or nothing.
std::vector<uint8_t> DecodeJpeg(std::string bytes, int bands) {
    const char* name = "/vsimem/split_worker_test_tile.jpg";
    // FALSE leaves the buffer owned by the caller. The bytes are taken by value, so the buffer
    // lives until VSIUnlink below.
    VSILFILE* f =
        VSIFileFromMemBuffer(name, reinterpret_cast<GByte*>(bytes.data()), bytes.size(), FALSE);
    // Closing the handle keeps the in-memory file registered under its name, so GDAL can open it
    // by that name.
    VSIFCloseL(f);
    std::vector<uint8_t> pixels;
    {
        // The dataset is scoped so that it is closed before the memory file is unlinked.
        GDALDatasetUniquePtr ds(GDALDataset::Open(name, GDAL_OF_RASTER | GDAL_OF_READONLY));
        // A JPEG that is not 256 x 256 with the expected band count, or that fails to read, gives
        // an empty vector; callers check the size.
        if (ds && ds->GetRasterXSize() == 256 && ds->GetRasterYSize() == 256 &&
            ds->GetRasterCount() == bands) {
            pixels.resize(256 * 256 * bands);
            if (ds->RasterIO(GF_Read, 0, 0, 256, 256, pixels.data(), 256, 256, GDT_Byte, bands,
                             nullptr, bands, 0, 1, nullptr) != CE_None)
                pixels.clear();
        }
    }
    // Unlinking frees the fixed name, so the next call can register it again.
    VSIUnlink(name);
    return pixels;
}

// Checks the index against the pack and every tile's pixels against the source.
void ExpectTilesShowTheSource(const SplitJobFixture& job, bool deleteBlack) {
    const SplitPlan plan = ComputeSplitPlan(job.image.width, job.image.height);
    // Two 64-bit values per tile, a size followed by an offset into the pack.
    const std::vector<int64_t> index = Int64s(ReadFileBytes(job.Base() + ".sko"), 8);
    const std::string pack = ReadFileBytes(job.Base() + ".pack");
    ASSERT_EQ(static_cast<int64_t>(index.size()), 2 * plan.tileTotal);
    GDALDatasetUniquePtr src(GDALDataset::Open(job.sourcePath.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(src);
    const int bands = src->GetRasterCount();
    int64_t n = 0, offset = 0;
    // Tiles are visited level by level, then by row and column. Each offset must equal the sum of
    // the sizes before it, so the pack is contiguous in this order.
    for (int32_t L = 0; L < plan.LevelCount(); ++L)
        for (int32_t i = 0; i < plan.levels[L].rows; ++i)
            for (int32_t j = 0; j < plan.levels[L].columns; ++j, ++n) {
                const std::string where =
                    "tile " + std::to_string(L) + "," + std::to_string(i) + "," + std::to_string(j);
                const int64_t size = index[2 * n];
                ASSERT_EQ(index[2 * n + 1], offset) << where;
                ASSERT_LE(offset + size, static_cast<int64_t>(pack.size())) << where;
                std::string bytes = pack.substr(offset, size);
                offset += size;
                // Undoes the XOR on bytes at even positions (0, 2, 4 and so on) before decoding.
                for (size_t k = 0; k < bytes.size(); k += 2) bytes[k] ^= static_cast<char>(0xB9);
                const std::vector<uint8_t> got = DecodeJpeg(bytes, bands);
                ASSERT_EQ(got.size(), 256u * 256 * bands) << where;
                const std::vector<uint8_t> want =
                    ExpectedTile(src.get(), plan, L, i, j, deleteBlack);
                // JPEG is lossy, so a tile passes when its mean absolute difference is below 4 and
                // fewer than 1 in 200 samples differ by more than 48.
                int64_t sum = 0, far = 0;
                for (size_t k = 0; k < got.size(); ++k) {
                    const int diff = std::abs(got[k] - want[k]);
                    sum += diff;
                    far += diff > 48;
                }
                EXPECT_LT(static_cast<double>(sum) / got.size(), 4.0) << where;
                EXPECT_LT(far, static_cast<int64_t>(got.size() / 200)) << where;
            }
    // Nothing may follow the last tile in the pack.
    EXPECT_EQ(offset, static_cast<int64_t>(pack.size()));
}
}  // namespace

TEST(SplitWorker, PackagesShowTheSource) {
    struct Case {
        const char* what;
        int w, h, bands;
        bool deleteBlack;
        PixelFn pixel;
        std::vector<int64_t> levelFile;  // empty: not checked
    } cases[] = {
        {"257 x 100: a full and a one-column tile", 257, 100, 3, false, SmoothPixel, {1, 0, 1, 2}},
        {"512 x 256: two levels of two tiles",
         512,
         256,
         3,
         false,
         SmoothPixel,
         {2, 0, 1, 2, 1, 1, 2}},
        {"one band with a trailing run of ones and a zero inside it",
         600,
         300,
         1,
         false,
         [](int x, int y, int b) -> uint8_t {
             // Rows from 200 down are all ones, which ends the top-left tile in a run of ones; the
             // zero at (100, 230) ends that run early, so the rule whitens only the samples after
             // it.
             if (x == 100 && y == 230) return 0;
             return y >= 200 ? 1 : SmoothPixel(x, y, b);
         },
         {}},
        {"black areas kept",
         700,
         520,
         3,
         false,
         [](int x, int y, int b) -> uint8_t {
             // The left 200 columns and the rows below 400 are black in every band. Columns 200 to
             // 299 have a zero in band 1 only, so black removal must whiten single channels.
             if (x < 200 || y > 400) return 0;
             return x < 300 && b == 1 ? 0 : SmoothPixel(x, y, b);
         },
         {}},
        {"black areas removed",
         700,
         520,
         3,
         true,
         [](int x, int y, int b) -> uint8_t {
             if (x < 200 || y > 400) return 0;
             return x < 300 && b == 1 ? 0 : SmoothPixel(x, y, b);
         },
         {}},
    };
    for (const Case& c : cases) {
        SplitJobFixture job(MakeRecipe(c.w, c.h, c.bands, c.pixel));
        job.image.deleteBlackBG = c.deleteBlack ? 1 : 0;
        const SplitOutcome o = job.Run();
        ASSERT_EQ(o.end, SplitEnd::Complete) << c.what << ": " << o.reason;
        EXPECT_FALSE(o.folderMode);
        // A fresh package asks nothing.
        EXPECT_TRUE(job.asked.empty()) << c.what;  // a new package asks nothing

        const SplitPlan plan = ComputeSplitPlan(c.w, c.h);
        const std::vector<int64_t> level = Int64s(ReadFileBytes(job.Base() + ".data"), 4);
        if (!c.levelFile.empty()) {
            EXPECT_EQ(level, c.levelFile) << c.what;
        }
        // One value for the level count, two per level and one per row. For 512 x 256: 1 + 2 * 2 +
        // (1 + 1) = 7, which matches the seven values listed in that case.
        EXPECT_EQ(
            level.size(), 1 + 2 * plan.levels.size() +
                              [&] {
                                  size_t rows = 0;
                                  for (const auto& l : plan.levels) rows += l.rows;
                                  return rows;
                              }())
            << c.what;
        ExpectTilesShowTheSource(job, c.deleteBlack);

        // The GCP file is the one the GCP writer makes, and nothing temporary is left.
        TempDir gcp;
        // The GCP file is written again by the GCP writer into a separate folder, so the job's GCP
        // file can be compared with it byte for byte.
        ASSERT_EQ(job.image.WriteGcpFile(gcp.path()), 1);
        EXPECT_EQ(ReadFileBytes(job.Base() + ".GCP"), ReadFileBytes(gcp.File("map.GCP")));
        std::string names;
        for (const auto& f : PackageFiles(job.Dir())) names += f.first + " ";
        // Exactly these five files, in name order; any temporary file would show up here.
        EXPECT_EQ(names, "map.GCP map.data map.pack map.sko map.xml ") << c.what;
        const std::string xml = ReadFileBytes(job.Base() + ".xml");
        EXPECT_NE(xml.find("<SpliteResult>1</SpliteResult>"), std::string::npos);
        EXPECT_NE(xml.find("<Declare>Splite unFinished</Declare>"), std::string::npos);
        EXPECT_NE(xml.find(c.deleteBlack ? "<DeleteBlackBG>1<" : "<DeleteBlackBG>0<"),
                  std::string::npos);
        EXPECT_EQ(job.image.finishStatus, 1);
    }
}

TEST(SplitWorker, MessagesOfACompleteRun) {
    SplitJobFixture job(MakeRecipe(600, 300, 3, SmoothPixel));
    ASSERT_EQ(job.Run().end, SplitEnd::Complete);
    const std::vector<SentMessage>& m = job.window.sent;
    // Production begins, then a progress message and an estimate per tile, then the end.
    const SplitPlan plan = ComputeSplitPlan(600, 300);
    // Timing begin, then a progress message and an estimate per tile, then timing end.
    ASSERT_EQ(m.size(), 2 + 2 * static_cast<size_t>(plan.tileTotal));
    EXPECT_EQ(m.front().message, WM_SPLIT_TIMING);
    EXPECT_EQ(m.front().lParam, kTimingBegin);
    EXPECT_EQ(m.front().wParam, 0u);
    EXPECT_EQ(m.back().message, WM_SPLIT_TIMING);
    EXPECT_EQ(m.back().lParam, kTimingEnd);
    size_t k = 1;
    for (int32_t L = 0; L < plan.LevelCount(); ++L)
        for (int32_t t = 1; t <= LevelTiles(plan.levels[L]); ++t, k += 2) {
            const SentMessage& p = m[k];
            ASSERT_EQ(p.message, WM_SPLIT_PROGRESS);
            EXPECT_EQ(p.lParam, kProgressTile);
            EXPECT_EQ(p.progress.levelCount, plan.LevelCount());
            EXPECT_EQ(p.progress.levelNumber, L + 1);
            EXPECT_EQ(p.progress.tilesInLevel, LevelTiles(plan.levels[L]));
            EXPECT_EQ(p.progress.tileNumber, t);
            // The one-based tile number runs along rows. With 3 columns, t = 4 is row 1, column 0,
            // and its file is "1x0.jpg" in the package folder.
            const int32_t row = (t - 1) / plan.levels[L].columns;
            const int32_t col = (t - 1) % plan.levels[L].columns;
            EXPECT_EQ(p.progress.fileName,
                      job.Dir() + "/" + std::to_string(row) + "x" + std::to_string(col) + ".jpg");
            EXPECT_EQ(m[k + 1].message, WM_SPLIT_TIMING);
            EXPECT_EQ(m[k + 1].lParam, kTimingEstimate);
        }
}

TEST(SplitWorker, RemainingTimeEstimate) {
    struct Case {
        int32_t total;
        uint32_t k, d, elapsed, seconds;
    } cases[] = {
        {2487, 10, 0, 5000, 2477 * 500 / 1000},
        {2487, 10, 100, 5000, 2377 * 500 / 1000},
        {2487, 2487, 0, 9000, 0},
        {10, 3, 0, 1000, 7 * 333 / 1000},
        // The product is formed in 64 bits and its low 32 bits are sent.
        {2000000000, 1, 0, 4000000, static_cast<uint32_t>(1999999999ULL * 4000000 / 1000)},
    };
    // The cases fit total - k - d remaining tiles times elapsed / k milliseconds (integer
    // division, 5000 / 10 = 500 and 1000 / 3 = 333), divided by 1000. The last case checks that
    // the product is truncated to 32 bits.
    for (const Case& c : cases)
        EXPECT_EQ(SplitRemainingSeconds(c.total, c.k, c.d, c.elapsed), c.seconds) << c.total;
}

TEST(SplitWorker, FolderModeWhenThePackageCannotBeOpened) {
    SplitJobFixture job(MakeRecipe(600, 300, 3, SmoothPixel));
    ASSERT_TRUE(CreateOneDirectory(job.Dir()));
    // A directory where the index file goes makes opening the package fail.
    ASSERT_TRUE(CreateOneDirectory(job.Base() + ".sko"));  // the index file cannot be opened
    const SplitOutcome o = job.Run();
    ASSERT_EQ(o.end, SplitEnd::Complete) << o.reason;
    EXPECT_TRUE(o.folderMode);
    EXPECT_TRUE(job.asked.empty());
    const Files files = PackageFiles(job.Dir());
    std::string names;
    // In folder mode each tile lies in "level/Sub<row>/<row>x<col>.jpg".
    for (const auto& f : files) names += f.first + " ";
    // Level 0 is 2 x 3 tiles, level 1 1 x 2, level 2 1 x 2; the data and pack files were
    // opened (and left empty) before the index file failed.
    EXPECT_EQ(names,
              "0/Sub0/0x0.jpg 0/Sub0/0x1.jpg 0/Sub0/0x2.jpg 0/Sub1/1x0.jpg 0/Sub1/1x1.jpg "
              "0/Sub1/1x2.jpg 1/Sub0/0x0.jpg 1/Sub0/0x1.jpg 2/Sub0/0x0.jpg 2/Sub0/0x1.jpg "
              "map.GCP map.data map.pack ");
    EXPECT_EQ(files.at("map.pack"), "");
    const std::string& tile = files.at("0/Sub1/1x2.jpg");
    // Folder-mode tiles are plain JPEG and start with the JPEG start-of-image bytes, unlike the
    // XORed pack contents.
    EXPECT_EQ(tile.substr(0, 3), "\xFF\xD8\xFF");  // not scrambled
    EXPECT_EQ(DecodeJpeg(tile, 3).size(), 256u * 256 * 3);
    // The last tile's progress message is third from the end, followed by its estimate and timing
    // end.
    const SentMessage& last = job.window.sent[job.window.sent.size() - 3];
    EXPECT_EQ(last.progress.fileName, job.Dir() + "/2/Sub0/0x1.jpg");
}

TEST(SplitWorker, EveryFailedEndIsReported) {
    struct Case {
        const char* what;
        int bands;
        std::function<void(SplitJobFixture&)> prepare;
        const char* reason;
    } cases[] = {
        {"two bands", 2, [](SplitJobFixture&) {}, "2 bands"},
        {"no output folder", 3,
         [](SplitJobFixture& job) { job.image.outputFolder = job.temp.File("missing"); },
         "Cannot create the folder"},
        {"no image", 3, [](SplitJobFixture& job) { job.image.Close(); }, "No image"},
        {"folder mode without a level folder", 3,
         [](SplitJobFixture& job) {
             // A directory at the level file forces folder mode, and a plain file named "1" takes
             // the place of level 1's folder. Level 1 of 600 x 300 has 2 tiles, hence "2 tiles
             // could not be written".
             CreateOneDirectory(job.Dir());
             CreateOneDirectory(job.Base() + ".data");
             WriteFileBytes(job.Dir() + "/1", "a file where the level folder goes");
         },
         "2 tiles could not be written: Cannot create the folder"},
        {"resume beyond the pack", 3,
         [](SplitJobFixture& job) {
             // After a complete run, the configuration is set back to unfinished at level 1, row
             // 0, column 0, and the pack is emptied, so the index points past the pack's end.
             ASSERT_EQ(job.Run().end, SplitEnd::Complete);
             UpdateSplitConfig(job.image, 0, 1, 0, 0, 1);
             WriteFileBytes(job.Base() + ".pack", "");
         },
         "holds less data than its index"},
    };
    g_language = 1;
    for (const Case& c : cases) {
        SplitJobFixture job(MakeRecipe(600, 300, c.bands, SmoothPixel));
        c.prepare(job);
        const Files before = PackageFiles(job.outputFolder);
        const SplitOutcome o = job.Run({MbResult::Yes});
        EXPECT_EQ(o.end, SplitEnd::Failed) << c.what;
        EXPECT_NE(o.reason.find(c.reason), std::string::npos) << c.what << ": " << o.reason;
        const std::vector<SentMessage>& m = job.window.sent;
        ASSERT_GE(m.size(), 2u) << c.what;
        // The failure is reported in the second-to-last message, just before timing end, and its
        // text is the outcome's reason.
        const SentMessage& failed = m[m.size() - 2];
        EXPECT_EQ(failed.message, WM_SPLIT_PROGRESS) << c.what;
        EXPECT_EQ(failed.lParam, kProgressFailed) << c.what;
        EXPECT_EQ(failed.progress.failureText, o.reason) << c.what;
        EXPECT_EQ(m.back().message, WM_SPLIT_TIMING) << c.what;
        EXPECT_EQ(m.back().lParam, kTimingEnd) << c.what;
        if (std::string(c.what) == "resume beyond the pack") {
            // The failed resume leaves every file as it found it.
            EXPECT_TRUE(PackageFiles(job.outputFolder) == before) << "a failed resume cuts nothing";
        }
    }
    g_language = 0;
}

TEST(SplitWorker, ChineseImageNameAndOutputFolder) {
    SplitJobFixture job(MakeRecipe(300, 260, 3, SmoothPixel), "地形图 1.tif", "输出 目录");
    const SplitOutcome o = job.Run();
    ASSERT_EQ(o.end, SplitEnd::Complete) << o.reason;
    std::string names;
    for (const auto& f : PackageFiles(job.Dir())) names += f.first + " ";
    // The package files take the image's name without its extension, spaces and non-ASCII
    // characters included.
    EXPECT_EQ(names, "地形图 1.GCP 地形图 1.data 地形图 1.pack 地形图 1.sko 地形图 1.xml ");
    EXPECT_NE(ReadFileBytes(job.Base() + ".xml").find("<SrcFilePath>" + job.sourcePath + "<"),
              std::string::npos);
    ExpectTilesShowTheSource(job, false);
}
