// A package read back: verify passes on a fresh one and names the tile or file of each kind
// of damage; extract gives the tiles and levels the field software sees.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "cli/CliTestSupport.h"
#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "split/PackageCheck.h"
#include "split/SplitConfig.h"
#include "split/SplitJobFixture.h"
#include "support/FolderFiles.h"

namespace {
// A 700 x 500 three-band source: levels of 2 x 3, 2 x 2 and 1 x 2 tiles (factors 1, 1.5 and
// 2), cut into parts of 10000 bytes so that the pack is divided.
uint8_t Gradient(int x, int y, int b) {
    return static_cast<uint8_t>(20 + x * 100 / 700 + y * 60 / 500 + b * 35);
}
ImageRecipe Source() {
    ImageRecipe r = MakeRecipe(700, 500, 3, Gradient);
    r.georeferenced = true;
    const double gt[6] = {500000, 0.5, 0, 4000000, 0, -0.5};
    std::copy(gt, gt + 6, r.geoTransform);
    return r;
}

struct Package {
    SplitJobFixture job{Source()};
    explicit Package(uint64_t partSize = 10000) {
        job.image.partSize = partSize;
        EXPECT_EQ(job.Run().end, SplitEnd::Complete);
    }
    std::string File(const std::string& ext) const { return job.Base() + ext; }
};

struct English {
    int saved = g_language;
    English() { g_language = 1; }
    ~English() { g_language = saved; }
};

// Overwrites bytes of a file at a position.
void Patch(const std::string& path, int64_t at, const std::string& bytes) {
    CFileObject f;
    ASSERT_TRUE(f.Open(path, CFileObject::modeReadWrite));
    ASSERT_EQ(f.Seek(at, CFileObject::begin), at);
    ASSERT_TRUE(f.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
}
void Truncate(const std::string& path, int64_t by) {
    CFileObject f;
    ASSERT_TRUE(f.Open(path, CFileObject::modeReadWrite));
    ASSERT_TRUE(f.SetLength(f.GetLength() - by));
}
std::string LE64(uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

bool HasFault(const PackageReport& r, int level, int row, int column, const std::string& says) {
    for (const PackageFault& f : r.faults)
        if (f.level == level && f.row == row && f.column == column &&
            f.text.find(says) != std::string::npos)
            return true;
    return false;
}
std::string Faults(const PackageReport& r) {
    std::string s;
    for (const PackageFault& f : r.faults)
        s += std::to_string(f.level) + "," + std::to_string(f.row) + "," +
             std::to_string(f.column) + ": " + f.text + "\n";
    return s;
}
}  // namespace

TEST(PackageCheck, AFreshPackageIsSound) {
    const English english;
    Package p;
    const PackageReport r = VerifyPackage(p.job.Dir());
    EXPECT_TRUE(r.faults.empty()) << Faults(r);
    EXPECT_EQ(r.levels, 3);
    EXPECT_EQ(r.tiles, 12);
    EXPECT_GE(r.parts, 2) << "the pack is divided";
    int64_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(p.job.Dir()))
        if (entry.path().extension() == ".pack") bytes += entry.file_size();
    EXPECT_EQ(r.bytes, bytes);

    const CliResult cli = RunCli("--lang en verify " + ShellQuote(p.job.Dir()));
    EXPECT_EQ(cli.status, 0) << cli.out << cli.err;
    EXPECT_EQ(cli.out.find("levels: 3, tiles: 12, bytes: " + std::to_string(bytes) +
                           ", parts: " + std::to_string(r.parts) + "\n"),
              0u)
        << cli.out;
    EXPECT_NE(cli.out.find("The package is sound."), std::string::npos);
}

// Each damage is found and named by its tile (or file); the command exits with status 1.
TEST(PackageCheck, EachKindOfDamageIsNamed) {
    const English english;
    struct Case {
        const char* name;
        std::function<void(const Package&, const LoadedPackage&)> damage;
        int level, row, column;
        std::string says;
    } cases[] = {
        {"truncated pack",
         [](const Package& p, const LoadedPackage& l) {
             Truncate(
                 l.parts.back().length > 0 ? l.parts.back().path : l.parts[l.parts.size() - 2].path,
                 100);
             (void)p;
         },
         2, 0, 1, "runs past the end of"},
        {"index entry past its part",
         [](const Package& p, const LoadedPackage& l) {
             // The last tile of part 1 claims 5000 bytes more than the part holds.
             int64_t n = 0;
             uint64_t end = 0;
             while (end + l.index[n].size <= static_cast<uint64_t>(l.parts[0].length))
                 end += l.index[n++].size;
             Patch(p.File(".sko"), 16 * (n - 1), LE64(l.index[n - 1].size + 5000));
         },
         -2, -2, -2, "part1.pack"},
        {"corrupted tile",
         [](const Package&, const LoadedPackage& l) {
             // Tile (0, 1, 2) is entry 5; its header turned to junk.
             uint64_t offset = l.index[5].offset;
             for (const PackPart& part : l.parts) {
                 if (offset < static_cast<uint64_t>(part.length)) {
                     Patch(part.path, static_cast<int64_t>(offset) + 2, std::string(40, '\x5a'));
                     return;
                 }
                 offset -= part.length;
             }
         },
         0, 1, 2, "not a readable JPEG"},
        {"missing part",
         [](const Package& p, const LoadedPackage&) { DeleteFilePath(p.File(".part2.pack")); }, -1,
         -1, -1, "Missing file"},
        {"incomplete configuration",
         [](const Package& p, const LoadedPackage&) {
             std::string xml = ReadFileBytes(p.File(".xml"));
             xml.replace(xml.find("<SpliteResult>1<"), 16, "<SpliteResult>0<");
             WriteFileBytes(p.File(".xml"), xml);
         },
         -1, -1, -1, "unfinished (last tile: level 2, row 0, column 1)"},
        {"level record against the plan",
         [](const Package& p, const LoadedPackage&) {
             // Level 1's second row claims 3 columns: header 4, level 0 record 8 + 2 x 4.
             Patch(p.File(".data"), 4 + 16 + 8 + 4, std::string("\x03\0\0\0", 4));
         },
         1, -1, -1, "2 rows of 3 columns; the plan has 2 rows of 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Package p;
        c.damage(p, LoadPackage(p.job.Dir()));
        const PackageReport r = VerifyPackage(p.job.Dir());
        if (c.level == -2) {
            // The tile that was damaged, whichever it is: the last one of part 1.
            bool found = false;
            for (const PackageFault& f : r.faults)
                found = found || (f.row >= 0 && f.text.find(c.says) != std::string::npos);
            EXPECT_TRUE(found) << Faults(r);
        } else {
            EXPECT_TRUE(HasFault(r, c.level, c.row, c.column, c.says)) << Faults(r);
        }
        const CliResult cli = RunCli("--lang en verify " + ShellQuote(p.job.Dir()));
        EXPECT_EQ(cli.status, 1) << cli.out;
        EXPECT_NE(cli.out.find(c.says), std::string::npos) << cli.out;
    }
}

TEST(PackageCheck, ExtractGivesTheSourcesTilesAndLevels) {
    Package p;
    const std::string out = p.job.temp.File("tile.jpg");
    CliResult r = RunCli("extract " + ShellQuote(p.job.Dir()) + " --level 0 --row 0 --column 0 " +
                         ShellQuote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0, bands = 0;
    const std::vector<uint8_t> tile = ReadAllPixels(out, &w, &h, &bands);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    ASSERT_EQ(bands, 3);
    double sum = 0;
    int worst = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            for (int b = 0; b < 3; ++b) {
                const int d = std::abs(tile[(y * 256 + x) * 3 + b] - Gradient(x, y, b));
                sum += d;
                worst = std::max(worst, d);
            }
    EXPECT_LT(sum / (256 * 256 * 3), 2.0) << "mean difference within JPEG's loss";
    EXPECT_LT(worst, 12);

    // Every tile of a level into a folder, under the package's tile names.
    r = RunCli("extract " + ShellQuote(p.job.Dir()) + " --level 1 " +
               ShellQuote(p.job.temp.File("tiles")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesIn(p.job.temp.File("tiles")),
              (std::vector<std::string>{"0x0.jpg", "0x1.jpg", "1x0.jpg", "1x1.jpg"}));

    // The mosaic of a level is the level's size: level 1 (factor 1.5) covers 256 + 210 by
    // 256 + 77 pixels, the last column and row holding (int)((700 - 384) / 1.5) and
    // (int)((500 - 384) / 1.5) of them; it lies where the source lies.
    for (const auto& [level, width, height, size] :
         {std::tuple{0, 700, 500, 0.5}, std::tuple{1, 466, 333, 0.75}}) {
        const std::string tif = p.job.temp.File("level" + std::to_string(level) + ".tif");
        r = RunCli("extract " + ShellQuote(p.job.Dir()) + " --level " + std::to_string(level) +
                   " --mosaic " + ShellQuote(tif));
        ASSERT_EQ(r.status, 0) << r.err;
        GDALDatasetUniquePtr ds(GDALDataset::Open(tif.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(ds);
        EXPECT_EQ(ds->GetRasterXSize(), width);
        EXPECT_EQ(ds->GetRasterYSize(), height);
        double gt[6];
        ASSERT_EQ(ds->GetGeoTransform(gt), CE_None);
        EXPECT_DOUBLE_EQ(gt[0], 500000);
        EXPECT_DOUBLE_EQ(gt[3], 4000000);
        EXPECT_NEAR(gt[1], size, 1e-12);
        EXPECT_NEAR(gt[5], -size, 1e-12);
    }
    const std::vector<uint8_t> mosaic = ReadAllPixels(p.job.temp.File("level0.tif"), &w, &h);
    ASSERT_EQ(mosaic.size(), size_t{700} * 500 * 3);
    // In the last tile, in an 8 x 8 block that the white fill beyond the edge does not share.
    const size_t at = (size_t{487} * 700 + 687) * 3;
    EXPECT_NEAR(mosaic[at], Gradient(687, 487, 0), 8);

    const CliResult none =
        RunCli("--lang en extract " + ShellQuote(p.job.Dir()) + " --level 3 --mosaic x.tif");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no level 3"), std::string::npos) << none.err;
    EXPECT_EQ(RunCli("extract " + ShellQuote(p.job.Dir()) + " --level 0 --row 1 out").status, 2);
}
