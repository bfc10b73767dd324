#pragma once
// Which source pixels a nearest-neighbour read of a window into a smaller buffer takes, the
// same choice GDAL makes in its generic decimating RasterIO (the version checked by
// OnePassRouteAllowed), so that tiles can be gathered from rows read once at full resolution.
//
// Rows and columns are worked out apart: a buffer row or column takes one source row or
// column. Both lists never decrease and stay inside the window and the image.

#include <cstdint>
#include <vector>

// Source row of each of the bufferHeight rows when rows [yOff, yOff + windowHeight) of an
// image imageHeight rows high are read into bufferHeight rows.
std::vector<int32_t> NearestPickRows(int32_t yOff, int32_t windowHeight, int32_t bufferHeight,
                                     int32_t imageHeight);

// Source column of each of the bufferWidth columns, likewise. A whole-number step advances by
// that number; any other step is added up column by column, as GDAL does, which is not the
// same as multiplying it out.
std::vector<int32_t> NearestPickColumns(int32_t xOff, int32_t windowWidth, int32_t bufferWidth,
                                        int32_t imageWidth);

// One overview of a source as a read sees it.
struct OverviewSize {
    int32_t width = 0;
    int32_t height = 0;
    bool skipped = false;  // never chosen for reads (GDAL's AVERAGE_BIT2GRAYSCALE overviews)
};

// The overview GDAL reads a window of width x height source pixels into a bufferWidth x
// bufferHeight buffer from (-1: the image itself), for an image of imageWidth x imageHeight
// with these overviews: the resolution wanted is that of the less reduced axis (of x for a
// buffer one row high); an overview within 1.2 times of it and coarser than the best so far
// is taken, and one within 0.1 of it ends the search.
int32_t ChooseOverview(const std::vector<OverviewSize>& overviews, int32_t imageWidth,
                       int32_t imageHeight, int32_t width, int32_t height, int32_t bufferWidth,
                       int32_t bufferHeight);

// One axis of a window mapped into an overview as GDAL maps it: offset and size divided by the
// overview's reduction and rounded, the size at least one pixel and clipped to the overview.
struct OverviewAxis {
    int32_t offset = 0, size = 0;
};
OverviewAxis MapIntoOverview(int32_t offset, int32_t size, int32_t imageSize, int32_t overviewSize);

// The overview pixels such a read takes: the window mapped into the overview, then picked
// from there as by NearestPick*. Rows and columns are in the overview's pixels.
void NearestPickInOverview(const OverviewSize& overview, int32_t imageWidth, int32_t imageHeight,
                           int32_t x, int32_t y, int32_t width, int32_t height, int32_t bufferWidth,
                           int32_t bufferHeight, std::vector<int32_t>* rows,
                           std::vector<int32_t>* columns);
