#pragma once
// Reading any part of the display picture straight into screen pixels, from any handle of the
// raster or from a reduced copy of it, so that the map view never needs the whole picture
// and never the shared dataset.
//
// The picture of a raster of rasterWidth x rasterHeight pixels at a scale has
// trunc(rasterWidth * scale) x trunc(rasterHeight * scale) pixels. Its column i shows raster
// column floor((i + 0.5) * rasterWidth / width), its row j raster row
// floor((j + 0.5) * rasterHeight / height): GDAL's nearest-neighbour rule for one read of the
// whole raster into the whole picture. A window of the picture read here shows the very same
// raster pixels as that whole picture does in the window's place.

#include <gdal_priv.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// Pixels 0xFFRRGGBB (the layout of Qt's RGB32 images), rows top-down, bytesPerLine apart.
struct DisplayTarget {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t bytesPerLine = 0;
};

struct PictureGrid {
    int32_t rasterWidth = 0;
    int32_t rasterHeight = 0;
    int32_t width = 0;  // picture pixels across, trunc(rasterWidth * scale)
    int32_t height = 0;
};

// The grid of the picture at scale (screen pixels per raster pixel); an empty grid when a side
// would not fit in 32 bits.
PictureGrid PictureGridAt(int32_t rasterWidth, int32_t rasterHeight, double scale);

// Picture pixels [x, x + width) x [y, y + height) of a grid.
struct PictureWindow {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int64_t Pixels() const { return static_cast<int64_t>(width) * height; }
    bool Contains(const PictureWindow& o) const {
        return o.x >= x && o.y >= y && static_cast<int64_t>(o.x) + o.width <= int64_t{x} + width &&
               static_cast<int64_t>(o.y) + o.height <= int64_t{y} + height;
    }
};

// How samples become screen colours. Three bands and more show their red, green and blue
// bands (by the colour interpretation the file gives them, otherwise bands 1, 2 and 3) in
// their places; one or two bands show band 1, through its colour table when it has one,
// otherwise as grey. Eight-bit samples are shown as they are. Wider samples (16-bit scans,
// floating-point rasters) would nearly all saturate at 255: they are stretched linearly from
// each shown band's minimum to its maximum, for the display only.
struct DisplayColours {
    int32_t shown = 0;                    // bands shown: 0, 1 or 3
    std::array<int, 3> bands{{1, 2, 3}};  // the raster's bands shown as red, green, blue
    bool identity = true;                 // 8-bit samples, no stretch
    std::array<double, 3> low{};          // sample shown as 0
    std::array<double, 3> span{};         // sample range shown as 0..255
    std::vector<uint32_t> palette;        // 256 colours 0xFFRRGGBB when band 1 has a table
    bool biLevelOnes = false;             // one 8-bit band without a table: samples of 1 show white

    // The same colours for a copy that holds the shown bands in red, green, blue order.
    DisplayColours ForShownBands() const {
        DisplayColours c = *this;
        c.bands = {{1, 2, 3}};
        return c;
    }
};

// The bands a picture shows: 1 for one or two bands, 3 for three bands and more.
int32_t ShownBandCount(int32_t bandCount);

// The colours of a raster: its shown bands, their stretch (GDAL's approximate minimum and
// maximum, from a sample of the raster or its overviews) and band 1's colour table.
DisplayColours DisplayColoursOf(GDALDataset& dataset);

// One nearest-neighbour read, with GDAL's messages kept quiet, of the source window that
// starts at source position (x, y) and spans width x height source pixels, fractions
// included (GDAL's floating window; a span reaching past the source is cut at its edge),
// into bufferWidth x bufferHeight samples of type: `bands` bands through bandMap, laid out
// pixelSpace, lineSpace and bandSpace bytes apart. keepGoing is asked during the read and
// stops it by answering false.
CPLErr ReadFloatingWindow(GDALDataset& source, double x, double y, double width, double height,
                          void* buffer, int32_t bufferWidth, int32_t bufferHeight,
                          GDALDataType type, int bands, int* bandMap, GSpacing pixelSpace,
                          GSpacing lineSpace, GSpacing bandSpace,
                          const std::function<bool()>& keepGoing);

// Reads window of grid from source into target (0xFFRRGGBB, top-down; target pixel (0, 0) is
// the window's top-left pixel). source is the raster itself or a reduced copy of it: any
// dataset over the same extent, whatever its size, whose bands colours.bands names. Reads in
// strips and stops, returning false, as soon as keepGoing (asked between and during reads)
// answers false. Samples that GDAL does not deliver show as black.
bool ReadPictureWindow(GDALDataset& source, const PictureGrid& grid, const PictureWindow& window,
                       const DisplayColours& colours, const DisplayTarget& target,
                       const std::function<bool()>& keepGoing);
