#pragma once
// A small made-up map to try the programs on: fields, a forest, a lake, a river, two roads
// with houses along them and a 200 m grid, drawn procedurally and written as a north-up
// three-band GeoTIFF. The map always covers 2400 m from west to east, so any size shows the
// same landscape; the top-left corner lies at east 500000, north 4000000.

#include <cstdint>
#include <string>

struct SampleMapLayout {
    int32_t width = 1200;
    int32_t height = 900;
    double west = 500000;
    double north = 4000000;
    double extentEast = 2400;  // metres across; the pixel size is extentEast / width
};

// Writes the map; false (and nothing left behind) when GDAL cannot write it.
bool WriteSampleMap(const std::string& path, const SampleMapLayout& layout);
