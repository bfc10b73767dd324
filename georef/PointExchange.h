#pragma once
// Control points in and out of files other tools read and write:
//
//   CSV (UTF-8, with a byte order mark for spreadsheets, CR LF lines):
//     name,pixel x,pixel y,north,east,used
//     P1,120,34,912.345,612.5,1
//   QGIS georeferencer ".points" (UTF-8, LF lines):
//     #CRS: <the raster's coordinate system, empty when it has none>
//     mapX,mapY,sourceX,sourceY,enable,dX,dY,residual
//     612.5,912.345,120,-34,1,0.02,-0.01,0.0223606797749979
//   map X is east and map Y north; source X and Y are the position in the raster's own
//   georeferencing, which for a raster without any is (pixel x, -pixel y). dX, dY and
//   residual are the last fit's residuals east, north and their length in metres (0 before
//   a fit); readers recompute them. The format has no names: imported points are called P1,
//   P2, ... in file order. Read as QGIS reads it: the line after "#CRS:" is a header whatever
//   its names (older files say pixelX,pixelY), and a line without a comma is split at tabs.
//   A "#CRS:" naming a geographic system (degrees) is refused unless the caller accepts it:
//   degrees taken as metres would give a turned image of a thousandth of a millimetre per
//   pixel.
//
// An import is all or nothing: every line is checked as a typed point is (a name the
// correction file can keep, numbers read strictly, the pixel on the image), and the first
// fault is reported with its line number.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "georef/CorrectModel.h"

enum class PointFileFormat { Csv, QgisPoints };
// ".points" (any case) is the georeferencer's format; everything else is CSV.
PointFileFormat PointFileFormatOf(const std::string& path);

// The georeferencing the raster file carries itself (not the one handed over from the
// correction model), in which the ".points" source coordinates are given.
struct SourceFrame {
    bool georeferenced = false;
    double gt[6] = {0, 1, 0, 0, 0, 1};
    std::string crs;  // WKT on one line; empty when unknown
};
SourceFrame ReadSourceFrame(const std::string& imagePath);

std::string PointsToCsv(const std::vector<ImageCorrectPoint>& points);
std::string PointsToQgis(const std::vector<ImageCorrectPoint>& points, const SourceFrame& frame);

struct PointImport {
    bool ok = false;
    // The file's "#CRS:" names a geographic system and the import was refused for it.
    bool geographicCrs = false;
    std::vector<ImageCorrectPoint> points;
    int32_t line = 0;   // line of the fault, from 1; 0 when it concerns the whole file
    std::string error;  // in the current language, with the line number
};
// width and height: the image's size in pixels; a point must lie on it, edges included.
PointImport PointsFromCsv(std::string_view text, int32_t width, int32_t height);
// acceptGeographic: import a file whose "#CRS:" is geographic all the same.
PointImport PointsFromQgis(std::string_view text, const SourceFrame& frame, int32_t width,
                           int32_t height, bool acceptGeographic = false);

// The ground control points the raster file carries itself (a GeoTIFF's tie points, ...) as
// control points: GDAL's pixel and line, its X as east and Y as north; named by their ids
// (P1, P2, ... where they have none). Checked as an imported file is; refused with
// geographicCrs set when their system is geographic, unless accepted.
PointImport EmbeddedControlPoints(const std::string& imagePath, int32_t width, int32_t height,
                                  bool acceptGeographic = false);

// One point from the texts of a CSV row (name, pixel x, pixel y, north, east, used), checked
// as an imported one; the error names no line.
PointImport PointFromFields(const std::vector<std::string>& fields, int32_t width, int32_t height);

// The file by its format (a file whose first line is "#CRS:" or a georeferencer header is read
// as a ".points" file whatever its name). False with a reason when it cannot be written.
bool ExportPointsFile(const std::string& path, const std::vector<ImageCorrectPoint>& points,
                      const SourceFrame& frame, std::string* error);
PointImport ImportPointsFile(const std::string& path, const SourceFrame& frame, int32_t width,
                             int32_t height, bool acceptGeographic = false);

// Why control points cannot be given to this image (an Imagine image or one tied by its
// boundary, where picking is refused too); null when they can.
const char* PointEntryRefusal(int32_t imageType, int32_t correctType);

// Puts imported points into the model (replacing its points, or after them with append),
// makes it a control-point model and saves the correction file at once. False when the file
// could not be written (the model holds the points all the same).
bool ApplyImportedPoints(CMapImageCorrect& model, const std::vector<ImageCorrectPoint>& points,
                         bool append);
