/*
 * Writes a blank 60 x 40 one-band GeoTIFF and attaches the tie points as GDAL ground control
 * points, in the spatial reference of the given EPSG code. It returns false when the driver, the
 * file, the code or SetGCPs fails.
 */
#include "support/GcpImages.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

bool WriteGcpTiff(const std::string& path, const std::vector<TiePoint>& points, int epsg) {
    GDALAllRegister();
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (gtiff == nullptr) return false;
    GDALDatasetUniquePtr ds(gtiff->Create(path.c_str(), 60, 40, 1, GDT_Byte, nullptr));
    if (!ds) return false;
    std::vector<GDAL_GCP> gcps;
    for (const TiePoint& p : points) {
        GDAL_GCP g{};
        // The id and info pointers refer to the points' strings and to a literal, and SetGCPs runs
        // while `points` is still alive.
        g.pszId = const_cast<char*>(p.id.c_str());
        g.pszInfo = const_cast<char*>("");
        g.dfGCPPixel = p.pixel;
        g.dfGCPLine = p.line;
        g.dfGCPX = p.x;
        g.dfGCPY = p.y;
        gcps.push_back(g);
    }
    OGRSpatialReference srs;
    if (srs.importFromEPSG(epsg) != OGRERR_NONE) return false;
    return ds->SetGCPs(static_cast<int>(gcps.size()), gcps.data(), &srs) == CE_None;
}
