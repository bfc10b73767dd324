/*
 * Computes a split export's tile pyramid from the source size and the tile size, and counts its
 * tiles. It numbers each tile in production order and maps it to its source window.
 * ComputeSplitPlan fills the plan that the other functions read. SequenceNumber and
 * ComputeTileWindow index levels directly, so level must be below LevelCount.
 */
#include "split/package/SplitPlan.h"

SplitPlan ComputeSplitPlan(int32_t width, int32_t height, int32_t tileSize) {
    SplitPlan plan;
    plan.width = width;
    plan.height = height;
    plan.tileSize = tileSize;
    // A non-positive width or height gives a plan with no levels and a tileTotal of 0.
    if (width <= 0 || height <= 0) return plan;
    plan.levels = PlanPyramid(width, height, tileSize, tileSize);
    for (const PyramidLevel& l : plan.levels) plan.tileTotal += LevelTiles(l);
    return plan;
}

int64_t SplitPlan::TilesBefore(int32_t level) const {
    int64_t n = 0;
    for (int32_t l = 0; l < level && l < LevelCount(); ++l) n += LevelTiles(levels[l]);
    return n;
}

int64_t SplitPlan::SequenceNumber(int32_t level, int32_t row, int32_t column) const {
    // With 10 tiles before level 1 and 3 columns, tile (1, 2, 1) is 10 + 2*3 + 1 = 17.
    return TilesBefore(level) + static_cast<int64_t>(row) * levels[level].columns + column;
}

TileWindow ComputeTileWindow(const SplitPlan& plan, int32_t level, int32_t row, int32_t column) {
    const PyramidLevel& l = plan.levels[level];
    const double f = l.factor;
    const int32_t t = plan.tileSize;
    TileWindow w;
    // The products column * T and row * T are whole pixels of the level; scaling them by the
    // factor gives the source position, truncated.
    w.x = static_cast<int32_t>((column * t) * f);
    w.y = static_cast<int32_t>((row * t) * f);
    const bool lastColumn = column == l.columns - 1;
    const bool lastRow = row == l.rows - 1;
    // The last column or row takes the rest of the source. With width 1000, T 256 and factor 1,
    // the last column starts at x 768 and is 232 wide.
    w.width = lastColumn ? plan.width - w.x : static_cast<int32_t>(t * f);
    w.height = lastRow ? plan.height - w.y : static_cast<int32_t>(t * f);
    w.bufferWidth = static_cast<int32_t>(w.width / f);
    w.bufferHeight = static_cast<int32_t>(w.height / f);
    w.outWidth = lastColumn ? static_cast<int32_t>((plan.width - w.x) / f) : t;
    w.outHeight = lastRow ? static_cast<int32_t>((plan.height - w.y) / f) : t;
    return w;
}
