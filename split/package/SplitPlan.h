#pragma once
// The tile pyramid of a split export: levels, reduction factors, grids and the source window
// of each tile. Pure arithmetic, no files.
//
// Level 0 is full resolution; level L shows the source reduced by its factor. Tiles are
// produced level by level, rows top to bottom, columns left to right.

#include <cstdint>
#include <vector>

#include "output/TilePyramid.h"

inline int64_t LevelTiles(const PyramidLevel& level) {
    return static_cast<int64_t>(level.rows) * level.columns;
}

// The pyramid of a W x H source cut into T x T tiles (the levels the ".GCP" file describes).
struct SplitPlan {
    int32_t width = 0;  // source size in pixels
    int32_t height = 0;
    int32_t tileSize = 256;
    std::vector<PyramidLevel> levels;  // levelCount entries
    int64_t tileTotal = 0;             // tiles of all levels

    int32_t LevelCount() const { return static_cast<int32_t>(levels.size()); }
    // Tiles of all levels before level.
    int64_t TilesBefore(int32_t level) const;
    // Position of tile (level, row, column) in the production order, from 0.
    int64_t SequenceNumber(int32_t level, int32_t row, int32_t column) const;
};

SplitPlan ComputeSplitPlan(int32_t width, int32_t height, int32_t tileSize = 256);

// Where tile (L, i, j) comes from and how large it is before it is filled to T x T.
struct TileWindow {
    int32_t x = 0;  // source window, pixels from the top-left corner
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bufferWidth = 0;  // size the window is resampled to
    int32_t bufferHeight = 0;
    int32_t outWidth = 0;  // part of the T x T tile covered by the image
    int32_t outHeight = 0;
};

TileWindow ComputeTileWindow(const SplitPlan& plan, int32_t level, int32_t row, int32_t column);
