#pragma once
// GeoTIFFs tied only by ground control points of their own (no geotransform), as scanned
// maps georeferenced elsewhere come.

#include <string>
#include <vector>

struct TiePoint {
    std::string id;
    double pixel, line;  // GDAL's: column and row, corner-based
    double x, y;         // east and north in the system's units
};

// A 60 x 40 one-band GeoTIFF carrying the points in the system with this EPSG code.
bool WriteGcpTiff(const std::string& path, const std::vector<TiePoint>& points, int epsg);
