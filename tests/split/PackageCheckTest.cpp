// A package read back: verify passes on a fresh one and names the tile or file of each kind
// of damage; extract gives the tiles and levels the field software sees.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "cli/CliTestSupport.h"
#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "split/package/PackageBytes.h"
#include "split/package/PackageCheck.h"
#include "split/package/SplitConfig.h"
#include "split/SplitJobFixture.h"
#include "split/tiles/TileEncoder.h"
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
    SplitJobFixture job;
    explicit Package(uint64_t partSize = 10000, const ImageRecipe& recipe = Source())
        : job(recipe) {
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

namespace {
// Four bands whose fourth is no colour: a gradient of its own.
uint8_t Gradient4(int x, int y, int b) {
    return b < 3 ? Gradient(x, y, b) : static_cast<uint8_t>(230 - x * 150 / 700);
}
ImageRecipe FourBandSource() {
    ImageRecipe r = Source();
    r = MakeRecipe(700, 500, 4, Gradient4);
    r.georeferenced = true;
    const double gt[6] = {500000, 0.5, 0, 4000000, 0, -0.5};
    std::copy(gt, gt + 6, r.geoTransform);
    return r;
}

// Puts jpeg in place of tile n of an undivided package: the pack and the index written anew.
void ReplaceTile(const Package& p, int64_t n, const std::vector<uint8_t>& jpeg) {
    const LoadedPackage l = LoadPackage(p.job.Dir());
    ASSERT_EQ(l.parts.size(), 1u);
    std::string pack, index;
    uint64_t offset = 0;
    for (int64_t k = 0; k < static_cast<int64_t>(l.index.size()); ++k) {
        std::vector<uint8_t> tile;
        ASSERT_TRUE(l.ReadTile(k, &tile, nullptr));
        if (k == n) tile = jpeg;
        for (size_t i = 0; i < tile.size(); i += 2) tile[i] ^= kTileScrambleKey;
        pack.append(tile.begin(), tile.end());
        index += LE64(tile.size()) + LE64(offset);
        offset += tile.size();
    }
    ASSERT_TRUE(WriteFileBytes(p.File(".pack"), pack));
    ASSERT_TRUE(WriteFileBytes(p.File(".sko"), index));
}

std::vector<uint8_t> FlatTile(int bands, uint8_t value) {
    const std::vector<uint8_t> pixels(256u * 256 * bands, value);
    std::vector<uint8_t> jpeg;
    std::string why;
    EXPECT_TRUE(EncodeTileInMemory(pixels.data(), bands, 256, &jpeg, &why)) << why;
    return jpeg;
}
}  // namespace

// A tile holds the package's bands: four stay four (not CMYK turned into RGB), and a tile of
// other bands than its neighbours is a fault whatever its count.
TEST(PackageCheck, TilesAreReadAsThePackagesBands) {
    const English english;
    {
        Package p(0, FourBandSource());
        PackageReport r = VerifyPackage(p.job.Dir());
        EXPECT_TRUE(r.faults.empty()) << Faults(r);

        // The mosaic holds all four bands where the source has them.
        const std::string tif = p.job.temp.File("four.tif");
        const CliResult cli = RunCli("extract " + ShellQuote(p.job.Dir()) + " --level 0 --mosaic " +
                                     ShellQuote(tif));
        ASSERT_EQ(cli.status, 0) << cli.err;
        int w = 0, h = 0, bands = 0;
        const std::vector<uint8_t> mosaic = ReadAllPixels(tif, &w, &h, &bands);
        ASSERT_EQ(bands, 4);
        ASSERT_EQ(w, 700);
        int worst = 0;
        for (const auto& [x, y] : {std::pair{20, 30}, std::pair{300, 200}, std::pair{650, 450}})
            for (int b = 0; b < 4; ++b)
                worst = std::max(worst, std::abs(mosaic[(static_cast<size_t>(y) * 700 + x) * 4 + b] -
                                                 Gradient4(x, y, b)));
        EXPECT_LT(worst, 10);

        // Tile (0, 1, 1) of three bands among tiles of four.
        ReplaceTile(p, 4, FlatTile(3, 128));
        r = VerifyPackage(p.job.Dir());
        EXPECT_TRUE(HasFault(r, 0, 1, 1, "with 3 bands; expected 256 x 256 pixels with 4"))
            << Faults(r);
        EXPECT_EQ(r.faults.size(), 1u) << Faults(r);
    }
    {
        Package p(0);
        ReplaceTile(p, 7, FlatTile(1, 128));  // tile (1, 0, 1) of one band among three
        const PackageReport r = VerifyPackage(p.job.Dir());
        EXPECT_TRUE(HasFault(r, 1, 0, 1, "with 1 bands; expected 256 x 256 pixels with 3"))
            << Faults(r);
    }
}

// A mosaic that cannot be made leaves the target as it was, and no file of its own behind.
TEST(PackageCheck, AFailedMosaicLeavesTheTargetAlone) {
    Package p(0);
    ReplaceTile(p, 5, std::vector<uint8_t>(300, 0x5a));  // tile (0, 1, 2): no JPEG
    const std::string out = p.job.temp.File("mosaics");
    ASSERT_TRUE(std::filesystem::create_directory(out));
    const std::string target = out + "/level0.tif";
    ASSERT_TRUE(WriteFileBytes(target, "what was there"));
    const CliResult cli = RunCli("--lang en extract " + ShellQuote(p.job.Dir()) +
                                 " --level 0 --mosaic " + ShellQuote(target));
    EXPECT_EQ(cli.status, 1);
    EXPECT_NE(cli.err.find("row 1, column 2"), std::string::npos) << cli.err;
    EXPECT_EQ(ReadFileBytes(target), "what was there");
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"level0.tif"});
}

// Hostile records are reported once and cheaply: a part index no pack could reach is no list
// of missing parts, and a level wider than any image still gives its tiles.
TEST(PackageCheck, HostileRecordsAreReportedOnce) {
    const English english;
    {
        Package p;  // divided into parts
        std::string xml = ReadFileBytes(p.File(".xml"));
        const size_t at = xml.find("PartIndex=\"");
        ASSERT_NE(at, std::string::npos);
        xml.replace(at, xml.find('"', at + 11) - at + 1, "PartIndex=\"2147483647\"");
        ASSERT_TRUE(WriteFileBytes(p.File(".xml"), xml));
        const PackageReport r = VerifyPackage(p.job.Dir());
        int missing = 0;
        for (const PackageFault& f : r.faults)
            missing += f.text.find("Missing file") != std::string::npos;
        EXPECT_LE(missing, 1) << Faults(r);
        EXPECT_LE(r.faults.size(), 3u) << Faults(r);
        EXPECT_TRUE(HasFault(r, -1, -1, -1, "part index is 2147483647; 12 index entries fill at most 13"))
            << Faults(r);
        const CliResult cli = RunCli("--lang en verify " + ShellQuote(p.job.Dir()));
        EXPECT_EQ(cli.status, 1);
        EXPECT_LT(std::count(cli.out.begin(), cli.out.end(), '\n'), 8) << cli.out;
    }
    {
        Package p(0);
        // Level 0 (two rows) claims 8388608 columns a row: 2^31 pixels across.
        Patch(p.File(".data"), 12, std::string("\0\0\x80\0\0\0\x80\0", 8));
        CliResult cli = RunCli("--lang en extract " + ShellQuote(p.job.Dir()) +
                               " --level 0 --row 0 --column 1 " +
                               ShellQuote(p.job.temp.File("t.jpg")));
        EXPECT_EQ(cli.status, 0) << cli.err;
        cli = RunCli("--lang en extract " + ShellQuote(p.job.Dir()) + " --level 0 --mosaic " +
                     ShellQuote(p.job.temp.File("m.tif")));
        EXPECT_EQ(cli.status, 1);
        EXPECT_NE(cli.err.find("Level 0 is 2147483648 x 512 pixels"), std::string::npos)
            << cli.err;
        EXPECT_FALSE(PathExists(p.job.temp.File("m.tif")));
    }
}

// Index entries and tiles map onto each other through the level records, also where rows
// have no tiles or claim fewer than none.
TEST(PackageCheck, EntriesAndTilesMapOntoEachOther) {
    TempDir dir;
    const std::string pk = dir.File("pk");
    ASSERT_TRUE(std::filesystem::create_directory(pk));
    std::string data;
    const auto put = [&](int32_t v) {
        uint8_t b[4];
        PutLE32(b, static_cast<uint32_t>(v));
        data.append(reinterpret_cast<char*>(b), 4);
    };
    // Levels: 0 with rows of 2, 0 and 3 tiles; 1 with rows of -5 and 1; 2 without rows;
    // 3 with one row of 2.
    for (int32_t v : {4, 0, 3, 2, 0, 3, 1, 2, -5, 1, 2, 0, 3, 1, 2}) put(v);
    ASSERT_TRUE(WriteFileBytes(pk + "/pk.data", data));
    const LoadedPackage p = LoadPackage(pk);
    ASSERT_TRUE(p.levelFileComplete);
    EXPECT_EQ(p.TilesInLevels(), 8);
    struct Case {
        int64_t n;
        int32_t level, row, column;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 2, 0}, {4, 0, 2, 2},
                 {5, 1, 1, 0}, {6, 3, 0, 0}, {7, 3, 0, 1}};
    for (const Case& c : cases) {
        int32_t level = -1, row = -1, column = -1;
        EXPECT_TRUE(p.TilePosition(c.n, &level, &row, &column)) << c.n;
        EXPECT_EQ(std::tuple(level, row, column), std::tuple(c.level, c.row, c.column)) << c.n;
        EXPECT_EQ(p.TileNumber(c.level, c.row, c.column), c.n) << c.n;
    }
    int32_t level, row, column;
    EXPECT_FALSE(p.TilePosition(8, &level, &row, &column));
    EXPECT_FALSE(p.TilePosition(-1, &level, &row, &column));
    EXPECT_EQ(p.TileNumber(0, 1, 0), -1);  // a row without tiles
    EXPECT_EQ(p.TileNumber(1, 0, 0), -1);
    EXPECT_EQ(p.TileNumber(2, 0, 0), -1);
    EXPECT_EQ(p.TileNumber(4, 0, 0), -1);
    EXPECT_EQ(p.TileNumber(0, 0, 2), -1);
}

// A configuration that says complete is believed only with every tile on the disk: answered
// No to "cut again?", an incomplete package is not "already complete".
TEST(PackageCheck, ACompleteConfigurationOnAnIncompletePackage) {
    const English english;
    for (const bool damage : {false, true}) {
        SCOPED_TRACE(damage);
        Package p;
        if (damage) Truncate(p.File(".sko"), 16);  // the last tile's entry
        const CliResult cli = RunCli("--lang en split " + ShellQuote(p.job.sourcePath) + " " +
                                     ShellQuote(p.job.outputFolder) + " --continue");
        if (!damage) {
            EXPECT_EQ(cli.status, 0) << cli.err;
            EXPECT_NE(cli.out.find("(already complete)"), std::string::npos) << cli.out;
            continue;
        }
        EXPECT_EQ(cli.status, 1) << cli.out << cli.err;
        EXPECT_EQ(cli.out.find("already complete"), std::string::npos) << cli.out;
        EXPECT_NE(cli.err.find("says the package is complete, but it is not: the index holds 11 "
                               "tiles of 12"),
                  std::string::npos)
            << cli.err;
    }
}

// A package begun afresh has its configuration (with the part size it is begun with) before
// any of its files exists: a job killed at any moment leaves that part size to the next.
TEST(PackageCheck, TheConfigurationComesBeforeThePackageFiles) {
    SplitJobFixture job(Source());
    ASSERT_TRUE(std::filesystem::create_directories(job.Dir()));
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, job.Dir().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    job.image.partSize = 10000;
    EXPECT_EQ(job.Run().end, SplitEnd::Complete);
    std::vector<std::string> made;
    alignas(inotify_event) char buf[1 << 16];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        for (char* at = buf; at < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            if (e->len > 0) made.push_back(e->name);
            at += sizeof(inotify_event) + e->len;
        }
    close(fd);
    std::string order;
    for (const std::string& name : made) order += name + " ";
    const auto first = [&](const std::string& ext) {
        for (size_t k = 0; k < made.size(); ++k)
            if (made[k].size() > ext.size() &&
                made[k].compare(made[k].size() - ext.size(), ext.size(), ext) == 0)
                return k;
        return made.size();
    };
    ASSERT_LT(first(".xml"), made.size()) << order;
    for (const char* ext : {".data", ".pack", ".sko"})
        EXPECT_LT(first(".xml"), first(ext)) << ext << ": " << order;
}

namespace {
// Every fsync of this process while on: the file's identity and length at that moment.
struct SyncLog {
    std::mutex m;
    bool on = false;
    std::vector<std::pair<ino_t, off_t>> synced;
};
SyncLog& Syncs() {
    static SyncLog log;
    return log;
}
}  // namespace

// Seen by the package writer in place of the C library's; passed on to the system unchanged.
extern "C" int fsync(int fd) {
    SyncLog& log = Syncs();
    {
        std::lock_guard<std::mutex> lock(log.m);
        struct stat st;
        if (log.on && ::fstat(fd, &st) == 0) log.synced.push_back({st.st_ino, st.st_size});
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

// Each finished part of a divided pack reaches the disk with all its bytes: a configuration
// saved later may name tiles beyond it.
TEST(PackageCheck, EveryFinishedPartIsFlushedWhole) {
    SplitJobFixture job(Source());
    job.image.partSize = 10000;
    job.image.saveInterval = 0xFFFFFFFFu;  // no periodic save flushes a part by chance
    {
        std::lock_guard<std::mutex> lock(Syncs().m);
        Syncs().on = true;
        Syncs().synced.clear();
    }
    EXPECT_EQ(job.Run().end, SplitEnd::Complete);
    std::vector<std::pair<ino_t, off_t>> synced;
    {
        std::lock_guard<std::mutex> lock(Syncs().m);
        Syncs().on = false;
        synced = Syncs().synced;
    }
    const LoadedPackage p = LoadPackage(job.Dir());
    ASSERT_GE(p.parts.size(), 2u);
    for (const PackPart& part : p.parts) {
        SCOPED_TRACE(part.path);
        struct stat st;
        ASSERT_EQ(::stat(part.path.c_str(), &st), 0);
        if (st.st_size == 0) continue;  // the empty part begun after the last tile
        EXPECT_NE(std::find(synced.begin(), synced.end(), std::pair{st.st_ino, st.st_size}),
                  synced.end());
    }
}
