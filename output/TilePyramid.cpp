/*
 * Plans the tile pyramid. Level 0 covers the whole image, and each further level divides it by
 * PyramidFactor and counts partial tiles as whole ones. Planning stops before the first level with
 * fewer than two tiles. The fine or coarse progression is chosen once, from level 0's tile count.
 */
#include "output/TilePyramid.h"

#include <atomic>
#include <cmath>

double PyramidFactor(int32_t level, bool fine) {
    if (!fine) return std::ldexp(1.0, level);
    // Odd levels add half a step: level 3 gives 2^1 * 1.5 = 3, and level 4 gives 4.
    return std::ldexp(1.0, level / 2) * (1.0 + 0.5 * (level % 2));
}

namespace {
std::atomic<int64_t> g_fineTileLimit{kFinePyramidTileLimit};

PyramidLevel GridAt(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight,
                    double factor) {
    PyramidLevel level;
    level.factor = factor;
    // 1000 pixels at factor 1.5 with 256-pixel tiles give ceil(2.6) = 3 columns.
    level.columns = static_cast<int32_t>(std::ceil(width / factor / tileWidth));
    level.rows = static_cast<int32_t>(std::ceil(height / factor / tileHeight));
    return level;
}

int64_t TileCount(const PyramidLevel& level) {
    return static_cast<int64_t>(level.rows) * level.columns;
}
}  // namespace

int64_t SetFinePyramidTileLimit(int64_t limit) { return g_fineTileLimit.exchange(limit); }

std::vector<PyramidLevel> PlanPyramid(int32_t width, int32_t height, int32_t tileWidth,
                                      int32_t tileHeight) {
    std::vector<PyramidLevel> levels;
    if (width < 0 || height < 0 || tileWidth <= 0 || tileHeight <= 0) return levels;
    levels.push_back(GridAt(width, height, tileWidth, tileHeight, 1.0));
    const bool fine = TileCount(levels[0]) <= g_fineTileLimit.load();
    // The factor at least doubles every two levels, so this ends after a few dozen steps even
    // for the largest sizes.
    for (int32_t k = 1;; ++k) {
        PyramidLevel level = GridAt(width, height, tileWidth, tileHeight, PyramidFactor(k, fine));
        // A zero-width image stops at k = 1, keeping only level 0.
        if (TileCount(level) < 2) break;
        levels.push_back(level);
    }
    return levels;
}
