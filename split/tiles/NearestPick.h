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
