#pragma once
// Choosing how the parallel split route makes its tiles: the one-pass route (OnePassMaker.h)
// where it gives the per-tile route's bytes, the per-tile route (TileMaker.h) elsewhere.

#include <gdal_priv.h>

#include <memory>
#include <string>
#include <vector>

#include "split/SplitPlan.h"
#include "split/TileMaker.h"

class CLargeImage;

// Why the one-pass route cannot serve this source (empty when it can): overviews, which GDAL
// reads reduced tiles from; JPEG compression (its hidden overviews) and JPEG files (scaled
// decoding); another resampling than nearest; samples other than bytes; formats and a GDAL
// version that the pick was not checked against.
std::string OnePassRefusal(GDALDataset* ds);

// Compares the one-pass route with GDAL on a few tiles: the bottom-right tile of every level
// (edge in both directions) gathered by the pick against GDAL's read of its window, and one
// tile's JPEG from the direct encoder against GDAL's JPEG driver. Empty when all agree,
// otherwise what differed. Tiles whose source cannot be read are passed over.
std::string OnePassSelfCheck(const SplitPlan& plan, GDALDataset* fullReader,
                             GDALDataset* tileReader, int32_t bands, bool deleteBlackBG);

struct TileSourceChoice {
    std::unique_ptr<ITileSource> source;
    bool onePass = false;
    // Set when the one-pass route was refused by its check: the note for the user.
    std::string note;
};

// The tile source of the parallel route for `tiles` (every tile after the resume point).
// folder: the package's folder, for the temporary files of tiles made early.
TileSourceChoice MakeSplitTileSource(CLargeImage& image, const SplitPlan& plan,
                                     std::vector<TileId> tiles, const std::string& folder);
