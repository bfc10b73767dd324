#pragma once
// Choosing how the parallel split route makes its tiles: the one-pass route (OnePassMaker.h)
// where it gives the per-tile route's bytes, the per-tile route (TileMaker.h) elsewhere.

#include <gdal_priv.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "split/package/SplitPlan.h"
#include "split/tiles/OnePassMaker.h"
#include "split/tiles/TileMaker.h"

class CLargeImage;

// Why the one-pass route cannot serve this source (empty when it can), in the user's
// language: overviews that differ between bands; another resampling than nearest; samples the
// pick cannot take; formats and a GDAL version that the pick was not checked against.
std::string OnePassRefusal(GDALDataset* ds);
// Levels [firstLevel, endLevel) of the plan, made together: by one pass over the raster GDAL
// reads all their tiles from (the image or one overview), or tile by tile.
struct OnePassSegment {
    int32_t firstLevel = 0;
    int32_t endLevel = 0;
    bool onePass = true;
    OnePassRaster raster;
};
// The plan's levels in segments, in order. A level goes tile by tile where GDAL would read its
// tiles from different rasters, or where their picks of one axis depend on the other axis;
// levels GDAL reads from overviews also where the rows held for them would be over the
// route's budget, the overviews' choice is not GDAL's usual one, or the overviews are the
// scaled decodings of a JPEG-compressed GeoTIFF (whose bytes depend on GDAL's reads).
std::vector<OnePassSegment> PlanOnePassSegments(GDALDataset* ds, const SplitPlan& plan);
// The levels [0, result) of the plan whose tiles GDAL reads at full resolution: all of them
// without overviews; with overviews those whose windows no overview serves.
int32_t FullResolutionLevels(GDALDataset* ds, const SplitPlan& plan);
// Whether the one-pass route reads samples of this type.
bool OnePassReadsSamples(GDALDataType type);

// Compares the one-pass route with GDAL on a few tiles: the bottom-right tile of every level
// (edge in both directions) gathered by the pick against GDAL's read of its window, and the
// JPEG of the largest of them from the direct encoder against GDAL's JPEG driver. Empty when all
// agree, otherwise what differed. Tiles whose source cannot be read are passed over. It reads at
// most OnePassCheckBudget bytes of source blocks: where a level's tile would take more, its
// columns and its rows are checked apart (for a level read from an overview, the top-right
// tile instead), each within what is left, or not at all.
// segments: the one-pass segments to check (empty: every level from the image).
// stop: once non-zero, the check ends at its next window and says "stopped".
std::string OnePassSelfCheck(const SplitPlan& plan, GDALDataset* fullReader,
                             GDALDataset* tileReader, int32_t bands, bool deleteBlackBG,
                             const std::atomic<int32_t>* stop = nullptr,
                             const std::vector<OnePassSegment>& segments = {});

// Bytes of source blocks the check may read: 2 % of the source, at least 1 MB, at most 64 MB.
int64_t OnePassCheckBudget(GDALDataset* ds);
// Bytes of source blocks the check reads for window w (both of its reads).
// raster: what the one-pass route reads that window's pixels from.
int64_t OnePassCheckCost(GDALDataset* ds, const SplitPlan& plan, const TileWindow& w,
                         const OnePassRaster& raster = OnePassRaster());

struct TileSourceChoice {
    std::unique_ptr<ITileSource> source;
    bool onePass = false;
    // Set when the one-pass route was refused, up front or by its check: the note for the
    // user (why the tiles are read one by one).
    std::string note;
};

// The tile source of the parallel route for `tiles` (every tile after the resume point).
// folder: the package's folder, for the temporary files of tiles made early.
TileSourceChoice MakeSplitTileSource(CLargeImage& image, const SplitPlan& plan,
                                     std::vector<TileId> tiles, const std::string& folder);
