#pragma once
// Levels of the tile pyramid that the split package holds and the ".GCP" file describes.
// Level k is the image reduced by factor(k); its grid is counted in tiles of the export's size.

#include <cstdint>
#include <vector>

struct PyramidLevel {
    double factor = 1;    // source pixels per level pixel
    int32_t rows = 0;     // tiles down
    int32_t columns = 0;  // tiles across
};

// Level 0 tiles above which the levels halve at every step; up to it they step by 1.5 and 2
// alternately (1, 1.5, 2, 3, 4, 6, ...).
inline constexpr int64_t kFinePyramidTileLimit = 90000;
// Tests: sets the limit that PlanPyramid applies (kFinePyramidTileLimit until then), so that
// the coarse progression can be had from a small image. Returns the previous limit.
int64_t SetFinePyramidTileLimit(int64_t limit);

// factor(k) of the chosen progression.
double PyramidFactor(int32_t level, bool fine);

// Level 0 and every following level up to, not including, the first one with fewer than two
// tiles. Empty when a size is negative or a tile size is not positive.
std::vector<PyramidLevel> PlanPyramid(int32_t width, int32_t height, int32_t tileWidth,
                                      int32_t tileHeight);
