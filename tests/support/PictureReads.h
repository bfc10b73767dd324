#pragma once
// A window of a picture grid read from a raster through the display's own read, for tests
// that compare what two rasters show.

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mapview/MapRenderer.h"

inline std::vector<uint32_t> ReadWith(GDALDataset& ds, const PictureGrid& g, const PictureWindow& w,
                                      const DisplayColours& colours) {
    std::vector<uint32_t> px(static_cast<size_t>(w.Pixels()), 0);
    DisplayTarget t{px.data(), w.width, w.height, static_cast<int64_t>(w.width) * 4};
    EXPECT_TRUE(ReadPictureWindow(ds, g, w, colours, t, [] { return true; }));
    return px;
}
