/*
 * Tests of the split package writer. They check the level file (.data), the index of 16-byte
 * entries (.sko) and the pack bytes, how packs split into numbered parts, how a fresh run clears
 * an earlier one, and how resuming cuts the files back to a recorded tile. Helpers read a folder's
 * files, decode little-endian integers, make tile bytes of varying size and map a sequence number
 * to its level, row and column. Produce stores tiles in production order, so a package built in
 * pieces can be compared byte for byte with one built in a single pass.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "raster/LargeImage.h"
#include "split/package/SplitNames.h"
#include "split/package/SplitPackage.h"
#include "support/LanguageGuard.h"
#include "support/TestImages.h"

namespace {
using Files = std::map<std::string, std::string>;

// Reads only regular files directly in dir, keyed by file name; the map sorts them, so Names lists
// them alphabetically.
Files FilesIn(const std::string& dir) {
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file())
            files[e.path().filename().string()] = ReadFileBytes(e.path().string());
    return files;
}

std::string Names(const Files& files) {
    std::string s;
    for (const auto& f : files) s += f.first + " ";
    return s;
}

std::vector<int32_t> Int32s(const std::string& bytes) {
    // Values are little-endian: the last byte of each group is shifted in first, so 02 00 00 00
    // reads as 2. Trailing bytes that don't make a whole value are ignored.
    std::vector<int32_t> v(bytes.size() / 4);
    for (size_t i = 0; i < v.size(); ++i) {
        uint32_t x = 0;
        for (int b = 3; b >= 0; --b) x = (x << 8) | static_cast<uint8_t>(bytes[4 * i + b]);
        v[i] = static_cast<int32_t>(x);
    }
    return v;
}

std::vector<uint64_t> Uint64s(const std::string& bytes) {
    std::vector<uint64_t> v(bytes.size() / 8);
    for (size_t i = 0; i < v.size(); ++i)
        for (int b = 7; b >= 0; --b) v[i] = (v[i] << 8) | static_cast<uint8_t>(bytes[8 * i + b]);
    return v;
}

// Bytes standing in for the JPEG of tile n: sizes vary so that parts fill unevenly.
std::vector<uint8_t> TileBytes(int64_t n) {
    // Tile 0 has 100 bytes, tile 1 has 137, tile 4 has 248 and tile 5 has 135 (185 % 150 = 35);
    // the contents also depend on n.
    std::vector<uint8_t> b(100 + static_cast<size_t>(n * 37 % 150));
    for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>(n * 7 + k);
    return b;
}

struct Position {
    int32_t level, row, column;
};

// Walks the levels, subtracting each level's tile count. With level 0 of 4 x 8 tiles, n = 36 gives
// level 1, row 0, column 4. A number past the last tile gives -1 for all three.
Position PositionOf(const SplitPlan& plan, int64_t n) {
    for (int32_t l = 0; l < plan.LevelCount(); ++l) {
        const int64_t tiles = LevelTiles(plan.levels[l]);
        if (n < tiles)
            return {l, static_cast<int32_t>(n / plan.levels[l].columns),
                    static_cast<int32_t>(n % plan.levels[l].columns)};
        n -= tiles;
    }
    return {-1, -1, -1};
}

// A package directory with an image object that carries the job's package fields.
struct PackageDir {
    TempDir dir;
    CLargeImage image;
    std::string base;
    // Every package in a test uses the base path img inside its own temporary folder.
    PackageDir() : base(dir.File("img")) {}
};

// Stores the tiles after sequence number `after` (-1: none yet) and before `stopAt`, writing
// a level record whenever a level is entered, as the worker does. partIndexAfter[n] receives
// the part index right after tile n was stored.
void Produce(CSplitPackage& pkg, CLargeImage& image, const SplitPlan& plan, int64_t after,
             int64_t stopAt, std::vector<int32_t>* partIndexAfter = nullptr) {
    std::string error;
    // The header is requested on every call; the first test shows that a second header write
    // leaves an existing count alone. A failed ASSERT here ends only this helper, not the calling
    // test.
    ASSERT_TRUE(pkg.WriteLevelHeader(plan.LevelCount(), &error)) << error;
    const int32_t first = after < 0 ? 0 : PositionOf(plan, after).level;
    for (int32_t l = first; l < plan.LevelCount(); ++l) {
        // A level whose first tile is at or past stopAt is never entered, so no record is written
        // for a level without tiles; the first level is always entered.
        if (l != first && plan.TilesBefore(l) >= stopAt) return;
        ASSERT_TRUE(pkg.AppendLevelRecord(l, plan.levels[l], &error)) << error;
        // Starts after the last stored tile or at the level's first tile, whichever comes later,
        // and stops at the next level or at stopAt.
        for (int64_t n = std::max(after + 1, plan.TilesBefore(l));
             n < plan.TilesBefore(l + 1) && n < stopAt; ++n) {
            const std::vector<uint8_t> b = TileBytes(n);
            ASSERT_TRUE(pkg.StoreTileBytes(b.data(), static_cast<uint32_t>(b.size()), &error))
                << error;
            if (partIndexAfter) (*partIndexAfter)[n] = image.partIndex;
        }
    }
}

void StartFresh(CSplitPackage& pkg) {
    std::string error;
    // Part index 1 is where a fresh package starts.
    ASSERT_TRUE(pkg.Open(1));
    ASSERT_TRUE(pkg.PrepareFreshRun(&error)) << error;
}
}  // namespace

TEST(SplitPackage, LevelIndexAndScrambledPack) {
    PackageDir d;
    const SplitPlan plan = ComputeSplitPlan(512, 256);
    CSplitPackage pkg(d.image, d.base);
    StartFresh(pkg);
    std::string error;
    ASSERT_TRUE(pkg.WriteLevelHeader(plan.LevelCount(), &error));
    // The level count stays 2, as the first word checked below shows.
    ASSERT_TRUE(pkg.WriteLevelHeader(99, &error));  // only while the file is shorter than 4 bytes
    for (int32_t l = 0; l < 2; ++l) ASSERT_TRUE(pkg.AppendLevelRecord(l, plan.levels[l], &error));
    std::vector<uint8_t> a(12000), b(9000);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i);
    a[0] = 0xFF, a[1] = 0xD8, a[2] = 0xFF;
    ASSERT_TRUE(pkg.StoreTileBytes(a.data(), 12000, &error));
    ASSERT_TRUE(pkg.StoreTileBytes(b.data(), 9000, &error));
    pkg.Close();

    const std::string level = ReadFileBytes(d.base + ".data");
    EXPECT_EQ(level.size(), 28u);
    // A 4-byte level count, then level, rows and columns for each of the two levels of 1 x 2
    // tiles: 4 + 2 × 12 = 28 bytes.
    EXPECT_EQ(Int32s(level), (std::vector<int32_t>{2, 0, 1, 2, 1, 1, 2}));
    // Each index entry holds a tile's size, then its offset.
    EXPECT_EQ(Uint64s(ReadFileBytes(d.base + ".sko")),
              (std::vector<uint64_t>{12000, 0, 9000, 12000}));
    const std::string pack = ReadFileBytes(d.base + ".pack");
    ASSERT_EQ(pack.size(), 21000u);
    // Even positions of each tile carry the key 0xB9, odd ones the plain byte.
    EXPECT_EQ(static_cast<uint8_t>(pack[0]), 0xFF ^ 0xB9);
    EXPECT_EQ(static_cast<uint8_t>(pack[1]), 0xD8);
    EXPECT_EQ(static_cast<uint8_t>(pack[2]), 0xFF ^ 0xB9);
    EXPECT_EQ(static_cast<uint8_t>(pack[12000]), 0xB9);  // the second tile starts again at 0
    EXPECT_EQ(static_cast<uint8_t>(pack[12001]), 0x00);
    for (size_t i = 3; i < 12000; ++i)
        ASSERT_EQ(static_cast<uint8_t>(pack[i]), static_cast<uint8_t>(i) ^ (i % 2 ? 0 : 0xB9)) << i;
    EXPECT_EQ(Names(FilesIn(d.dir.path())), "img.data img.pack img.sko ");
    EXPECT_EQ(pkg.ReadBuffer().size(), 1048576u);
}

TEST(SplitPackage, PartsAreNamedAndALastEmptyPartStays) {
    PackageDir d;
    d.image.partSize = 250;
    CSplitPackage pkg(d.image, d.base);
    StartFresh(pkg);
    std::string error;
    // 200 bytes: within the limit. 200 more: beyond it, so part 1 is named and part 2 begun.
    const std::vector<uint8_t> t(200, 1);
    ASSERT_TRUE(pkg.StoreTileBytes(t.data(), 200, &error));
    EXPECT_EQ(Names(FilesIn(d.dir.path())), "img.data img.pack img.sko ");
    ASSERT_TRUE(pkg.StoreTileBytes(t.data(), 200, &error));
    // The switch comes after the store, so the second tile still went into part 1, which ends at
    // 400 bytes, over the 250 limit.
    EXPECT_EQ(d.image.partIndex, 2);
    ASSERT_TRUE(pkg.StoreTileBytes(t.data(), 200, &error));
    ASSERT_TRUE(pkg.StoreTileBytes(t.data(), 200, &error));
    pkg.Close();
    const Files files = FilesIn(d.dir.path());
    // Once a switch has happened, the first pack carries the part1 name too. The fourth tile
    // leaves part 3 begun but empty.
    EXPECT_EQ(Names(files), "img.data img.part1.pack img.part2.pack img.part3.pack img.sko ");
    EXPECT_EQ(files.at("img.part1.pack").size(), 400u);
    EXPECT_EQ(files.at("img.part2.pack").size(), 400u);
    EXPECT_EQ(files.at("img.part3.pack").size(), 0u);
    // Offsets count across all parts, not within each part: the fourth tile sits at 600 although
    // it is byte 200 of part 2.
    EXPECT_EQ(Uint64s(files.at("img.sko")),
              (std::vector<uint64_t>{200, 0, 200, 200, 200, 400, 200, 600}));
}

TEST(SplitPackage, FreshRunRemovesEveryPartOfAnEarlierRun) {
    PackageDir d;
    for (const char* name : {"img.part1.pack", "img.part2.pack", "img.part7.pack", "img.pack"})
        WriteFileBytes(d.dir.File(name), "old");
    WriteFileBytes(d.dir.File("img.part07.pack"), "not ours");
    WriteFileBytes(d.dir.File("other.part1.pack"), "not ours");
    WriteFileBytes(d.base + ".data", "old level file");
    d.image.partIndex = 2;
    CSplitPackage pkg(d.image, d.base);
    ASSERT_TRUE(pkg.Open(2));
    std::string error;
    // Numbered parts and the unnumbered pack of this base are removed, while a zero-padded number
    // and another base's part are kept.
    ASSERT_TRUE(pkg.PrepareFreshRun(&error)) << error;
    pkg.Close();
    const Files files = FilesIn(d.dir.path());
    EXPECT_EQ(Names(files), "img.data img.pack img.part07.pack img.sko other.part1.pack ");
    // The level file is emptied, an empty pack is begun and the part index goes back to 1.
    EXPECT_EQ(files.at("img.data"), "");
    EXPECT_EQ(files.at("img.pack"), "");
    EXPECT_EQ(d.image.partIndex, 1);
}

TEST(SplitPackage, ResumeCutsBackToTheRecordedTile) {
    // Level 0 of 4 x 8 tiles, level 1 of 3 x 6: tile (1, 0, 4) is the 37th tile.
    PackageDir d;
    const SplitPlan plan = ComputeSplitPlan(2048, 1024);
    ASSERT_EQ(plan.levels[1].rows, 3);
    ASSERT_EQ(plan.levels[1].columns, 6);
    {
        CSplitPackage pkg(d.image, d.base);
        StartFresh(pkg);
        // Tiles run on to 50 so that there is data past the resume point to cut away.
        Produce(pkg, d.image, plan, -1, 50);
    }
    CSplitPackage pkg(d.image, d.base);
    ASSERT_TRUE(pkg.Open(1));
    ResumePoint point;
    std::string error;
    // Tile (1, 0, 4) has sequence number 32 + 4 = 36, so 37 tiles stay. That leaves 37 index
    // entries, the level file up to level 1's record, and the pack cut at the sum of their sizes.
    ASSERT_TRUE(pkg.SeekResumePoint(1, 0, 4, 0, 1, plan, &point, &error)) << error;
    pkg.Close();
    EXPECT_EQ(point.tilesStored, 37);
    EXPECT_EQ(FilesIn(d.dir.path()).at("img.sko").size(), 37u * 16);
    EXPECT_EQ(FilesIn(d.dir.path()).at("img.data").size(), 4u + 8 + 4 * 4);
    uint64_t bytes = 0;
    for (int64_t n = 0; n < 37; ++n) bytes += TileBytes(n).size();
    EXPECT_EQ(point.nextOffset, bytes);
    EXPECT_EQ(FilesIn(d.dir.path()).at("img.pack").size(), bytes);
}

TEST(SplitPackage, ResumeRefusesWhatThePackageCannotHold) {
    // Here levels 0 to 4 hold 3 x 5, 2 x 3, 2 x 3, 1 x 2 and 1 x 2 tiles. So (1, 0, 3) lies past
    // its level's columns, and (1, 1, 1) is tile 19, past the four entries of a 64-byte index.
    // 1300 x 600 gives six columns at level 0, not five.
    const SplitPlan plan = ComputeSplitPlan(1100, 600);
    struct Case {
        const char* what;
        uint64_t partSize;
        Position at;
        std::function<void(PackageDir&)> damage;
        const char* reason;
        SplitPlan plan;
    } cases[] = {
        {"pack shorter than the index",
         0,
         {1, 0, 1},
         [](PackageDir& d) { WriteFileBytes(d.base + ".pack", "short"); },
         "pack",
         plan},
        {"middle part cut short",
         1000,
         {3, 0, 1},
         [](PackageDir& d) { WriteFileBytes(d.base + ".part2.pack", "short"); },
         "pack",
         plan},
        {"missing middle part",
         1000,
         {3, 0, 1},
         [](PackageDir& d) { DeleteFilePath(d.base + ".part2.pack"); },
         "pack",
         plan},
        {"index shorter than the position",
         0,
         {1, 1, 1},
         [](PackageDir& d) { WriteFileBytes(d.base + ".sko", std::string(64, '\0')); },
         "index",
         plan},
        {"an earlier entry pointing into another tile",
         0,
         {1, 1, 1},
         [](PackageDir& d) {
             std::string sko = ReadFileBytes(d.base + ".sko");
             // The offset sits at +8 in each entry. Tile 1's offset is 100 (tile 0's size), and
             // 100 ^ 0x40 = 36 points inside tile 0.
             sko[16 + 8] ^= 0x40;  // the offset of the second tile
             WriteFileBytes(d.base + ".sko", sko);
         },
         "damaged",
         plan},
        {"position beyond its level", 0, {1, 0, 3}, [](PackageDir&) {}, "level file", plan},
        {"level file of another image",
         0,
         {0, 0, 1},
         [](PackageDir&) {},
         "level file",
         ComputeSplitPlan(1300, 600)},
        {"level file cut short",
         0,
         {2, 0, 0},
         [](PackageDir& d) {
             // The level file is cut to 30 bytes, which ends inside the third record (4 + 2 × 12 =
             // 28), the record of level 2 that position (2, 0, 0) needs.
             std::string l = ReadFileBytes(d.base + ".data");
             WriteFileBytes(d.base + ".data", l.substr(0, 30));
         },
         "level file",
         plan},
    };
    for (const Case& c : cases) {
        PackageDir d;
        // A part size of 1000 gives several numbered parts, so part 2 has parts on both sides of
        // it; with 0 the package keeps one unnumbered pack.
        d.image.partSize = c.partSize;
        {
            CSplitPackage pkg(d.image, d.base);
            StartFresh(pkg);
            Produce(pkg, d.image, plan, -1, plan.tileTotal);
        }
        c.damage(d);
        const Files before = FilesIn(d.dir.path());
        CSplitPackage pkg(d.image, d.base);
        // Opens at the part index left by producing the package, as a saved configuration would
        // give it.
        ASSERT_TRUE(pkg.Open(d.image.partIndex)) << c.what;
        ResumePoint point;
        std::string error;
        // The seek runs with g_language set to 1 under a ProcessLanguageGuard, and the reason is
        // then looked for in the error text that seek produced.
        ProcessLanguageGuard guard;
        g_language = 1;
        EXPECT_FALSE(pkg.SeekResumePoint(c.at.level, c.at.row, c.at.column, c.partSize,
                                         d.image.partIndex, c.plan, &point, &error))
            << c.what;
        g_language = 0;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        pkg.Close();
        // A refused resume must leave every file unchanged.
        EXPECT_EQ(FilesIn(d.dir.path()), before) << c.what;
    }
}

// Every recorded tile, a run that got on beyond it before it was killed (with half-written
// bytes at the ends of the files), and a configuration whose part index is current or lags
// behind part switches: cutting back and producing the rest gives the uninterrupted package.
TEST(SplitPackage, ResumeAfterAnyTileGivesTheUninterruptedPackage) {
    const SplitPlan plan = ComputeSplitPlan(1100, 600);
    const int64_t total = plan.tileTotal;
    ASSERT_EQ(total, 31);
    for (uint64_t partSize : {uint64_t{0}, uint64_t{700}}) {
        PackageDir ref;
        ref.image.partSize = partSize;
        std::vector<int32_t> partAfter(total);
        {
            CSplitPackage pkg(ref.image, ref.base);
            StartFresh(pkg);
            Produce(pkg, ref.image, plan, -1, total, &partAfter);
        }
        const Files expect = FilesIn(ref.dir.path());
        if (partSize) {
            // With 700-byte parts the reference must hold several numbered parts beside the level
            // file and the index.
            ASSERT_GT(expect.size(), 6u);
        }
        for (int64_t r = 0; r < total; ++r) {
            // Kills the run right after the recorded tile, a few tiles later, or only after it has
            // finished.
            for (int64_t killedAt : {r + 1, std::min(total, r + 5), total}) {
                for (bool lagging : {false, true}) {
                    const std::string what = "part size " + std::to_string(partSize) +
                                             ", recorded " + std::to_string(r) + ", killed at " +
                                             std::to_string(killedAt) +
                                             (lagging ? ", lagging" : "");
                    PackageDir d;
                    d.image.partSize = partSize;
                    {
                        CSplitPackage pkg(d.image, d.base);
                        StartFresh(pkg);
                        Produce(pkg, d.image, plan, -1, killedAt);
                    }
                    if (killedAt < total) {  // half a tile and half an entry
                        std::string p = PackFilePath(d.base, d.image.partIndex);
                        WriteFileBytes(p, ReadFileBytes(p) + std::string(50, 'x'));
                        WriteFileBytes(d.base + ".sko", ReadFileBytes(d.base + ".sko") + "1234567");
                    }
                    // In the lagging case the configuration still names part 1 although later
                    // parts exist; the seek must still report the part that follows tile r.
                    const int32_t configPart = lagging ? 1 : partAfter[r];
                    CSplitPackage pkg(d.image, d.base);
                    ASSERT_TRUE(pkg.Open(configPart)) << what;
                    const Position at = PositionOf(plan, r);
                    ResumePoint point;
                    std::string error;
                    ASSERT_TRUE(pkg.SeekResumePoint(at.level, at.row, at.column, partSize,
                                                    configPart, plan, &point, &error))
                        << what << ": " << error;
                    EXPECT_EQ(point.tilesStored, r + 1) << what;
                    EXPECT_EQ(point.partIndex, partAfter[r]) << what;
                    // Producing from r onward must rebuild exactly the files of the uninterrupted
                    // reference.
                    Produce(pkg, d.image, plan, r, total);
                    pkg.Close();
                    const Files got = FilesIn(d.dir.path());
                    ASSERT_EQ(Names(got), Names(expect)) << what;
                    ASSERT_TRUE(got == expect) << what;
                }
            }
        }
    }
}
