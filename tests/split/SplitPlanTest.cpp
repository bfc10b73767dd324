#include <gtest/gtest.h>

#include <string>

#include "split/package/SplitPlan.h"

namespace {
std::string Grids(const SplitPlan& plan) {
    std::string s;
    for (const PyramidLevel& l : plan.levels)
        s += std::to_string(l.rows) + "x" + std::to_string(l.columns) + " ";
    return s;
}
}  // namespace

TEST(SplitPlan, LevelsAndTileTotals) {
    struct Case {
        int32_t w, h;
        int32_t levels;
        int64_t total;
        const char* grids;  // rows x columns per level
        double lastFactor;
    } cases[] = {
        {10000, 8000, 11, 2487, "32x40 21x27 16x20 11x14 8x10 6x7 4x5 3x4 2x3 2x2 1x2 ", 32},
        {256, 256, 1, 1, "1x1 ", 1},
        {1, 1, 1, 1, "1x1 ", 1},
        {257, 100, 1, 2, "1x2 ", 1},
        {512, 256, 2, 4, "1x2 1x2 ", 1.5},
        {1000, 1000, 4, 33, "4x4 3x3 2x2 2x2 ", 3},
        // 313 x 313 tiles at level 0: the coarse progression, nine levels down to 2 x 2.
        {80000, 80000, 9, 97969 + 24649 + 6241 + 1600 + 400 + 100 + 25 + 9 + 4,
         "313x313 157x157 79x79 40x40 20x20 10x10 5x5 3x3 2x2 ", 256},
    };
    for (const Case& c : cases) {
        const SplitPlan plan = ComputeSplitPlan(c.w, c.h);
        EXPECT_EQ(plan.LevelCount(), c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(plan.tileTotal, c.total) << c.w << "x" << c.h;
        EXPECT_EQ(Grids(plan), c.grids) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(plan.levels.back().factor, c.lastFactor) << c.w << "x" << c.h;
    }
}

TEST(SplitPlan, ProgressionChangesAbove90000Tiles) {
    // 300 x 300 = 90000 tiles keep the fine steps; 1 x 90001 (a prime) take powers of two.
    EXPECT_DOUBLE_EQ(ComputeSplitPlan(256 * 300, 256 * 300).levels[1].factor, 1.5);
    const SplitPlan coarse = ComputeSplitPlan(256 * 90001, 256);
    EXPECT_EQ(coarse.levels[0].columns, 90001);
    EXPECT_DOUBLE_EQ(coarse.levels[1].factor, 2.0);
    EXPECT_EQ(ComputeSplitPlan(0, 100).LevelCount(), 0);
}

TEST(SplitPlan, SequenceNumbersFollowProductionOrder) {
    const SplitPlan plan = ComputeSplitPlan(10000, 8000);
    EXPECT_EQ(plan.SequenceNumber(0, 0, 0), 0);
    EXPECT_EQ(plan.SequenceNumber(0, 1, 0), 40);
    EXPECT_EQ(plan.SequenceNumber(1, 0, 4), 1280 + 4);
    EXPECT_EQ(plan.SequenceNumber(10, 0, 1), 2486);
}

TEST(SplitPlan, TileWindows) {
    struct Case {
        int32_t w, h, level, row, column;
        TileWindow expect;  // x, y, width, height, buffer w, h, out w, h
    } cases[] = {
        // 257 x 100: a full-width left tile and a one-column right tile, both 100 rows high.
        {257, 100, 0, 0, 0, {0, 0, 256, 100, 256, 100, 256, 100}},
        {257, 100, 0, 0, 1, {256, 0, 1, 100, 1, 100, 1, 100}},
        // 512 x 256 at factor 1.5.
        {512, 256, 1, 0, 0, {0, 0, 384, 256, 256, 170, 256, 170}},
        {512, 256, 1, 0, 1, {384, 0, 128, 256, 85, 170, 85, 170}},
        // 769 x 300 at factor 3: the last column is one source pixel wide, no output pixel.
        {769, 300, 3, 0, 1, {768, 0, 1, 300, 0, 100, 0, 100}},
        // Interior tiles read exactly 256 f x 256 f pixels.
        {10000, 8000, 5, 2, 3, {4608, 3072, 1536, 1536, 256, 256, 256, 256}},
        {10000, 8000, 1, 20, 26, {9984, 7680, 16, 320, 10, 213, 10, 213}},
    };
    for (const Case& c : cases) {
        const SplitPlan plan = ComputeSplitPlan(c.w, c.h);
        const TileWindow w = ComputeTileWindow(plan, c.level, c.row, c.column);
        const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " tile " +
                                  std::to_string(c.level) + "," + std::to_string(c.row) + "," +
                                  std::to_string(c.column);
        EXPECT_EQ(w.x, c.expect.x) << where;
        EXPECT_EQ(w.y, c.expect.y) << where;
        EXPECT_EQ(w.width, c.expect.width) << where;
        EXPECT_EQ(w.height, c.expect.height) << where;
        EXPECT_EQ(w.bufferWidth, c.expect.bufferWidth) << where;
        EXPECT_EQ(w.bufferHeight, c.expect.bufferHeight) << where;
        EXPECT_EQ(w.outWidth, c.expect.outWidth) << where;
        EXPECT_EQ(w.outHeight, c.expect.outHeight) << where;
    }
}
