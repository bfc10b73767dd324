#pragma once
// Images whose samples are wider than 8 bits, written through GDAL.

#include <gdal.h>

#include <string>

// A GeoTIFF of w x h pixels and `bands` bands of the given sample type; sample (x, y) of band
// b is 100 * x + 10 * y + b, so most samples exceed 255. With georeferenced, a 2 m grid whose
// top-left corner lies at east 500000, north 4000000.
bool WriteWideTiff(const std::string& path, int w, int h, int bands, GDALDataType type,
                   bool georeferenced);
