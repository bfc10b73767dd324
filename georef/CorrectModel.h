#pragma once
// The georeferencing of the open image: how it is tied to survey coordinates (not at all, by
// control points, or by its boundary), its extent in survey coordinates, its size in pixels,
// its control points, and the correction file (".GCL") beside the image.
//
// Survey positions: x = north, y = east (metres). Pixel positions are corner-based: (0, 0) is
// the image's top-left corner, x grows to the right and y downwards.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "georef/FourParameter.h"

class CLargeImage;

// correctType values and their keywords in the correction file.
constexpr int32_t CorrectTypeNone = 0;          // "NULL"
constexpr int32_t CorrectTypeControlPoint = 1;  // "CONTROLPOINT"
constexpr int32_t CorrectTypeBoundary = 2;      // "BOUNDARY"

// What SurveyToPixel gives when the boundary has no extent: a position outside every image,
// so that a range check against the raster's size rejects it.
constexpr int32_t kPixelOutside = -1;

struct ImageCorrectPoint {
    int32_t used = 1;     // 1: takes part in the fit; 0: listed but ignored by the fit
    int32_t pixelX = 0;   // column, 0 at the left edge
    int32_t pixelY = 0;   // row, 0 at the top edge, growing downwards
    std::string name;     // system code page; may be empty
    Coordinate measured;  // x = north, y = east, z unused
    Coordinate residual;  // of the last fit: x = north residual, y = east residual
};

class CMapImageCorrect {
public:
    CMapImageCorrect();
    virtual ~CMapImageCorrect();

    // Boundary = the pixel grid (west 0, south 0, east = pixelWidth, north = pixelHeight),
    // type none, no points, solver reset. gclPath and the pixel size stay.
    void Reset();
    // Ignored unless north - south and east - west are at least 0.000001 (and finite).
    // Otherwise stores the rectangle, sets type 2 and replaces the points with the two corners
    // "LeftTop" and "RightBottom". Does not save.
    void SetBoundary(double west, double north, double east, double south);
    // Fits the used points with fourParameter, stores every point's residual and the bounding
    // rectangle of the transformed image. 1 on success; 0 (nothing changed) when there is no
    // used point or the fit has no finite result.
    int32_t FitControlPoints();
    // Whether points are too few to turn the image by their fit: used points, but not two
    // of them on different pixels. The solver would give the identity, which ties nothing.
    // (Without any used point the fit itself fails.)
    static bool TooFewToTurn(const std::vector<ImageCorrectPoint>& points);
    // Reads gclPath. 1 when the file was read (whatever it held), 0 when there is no path or
    // the file cannot be read.
    int32_t ReadGcl();
    // Saves the model to gclPath, replacing the previous file only once the new one is
    // complete. Nothing happens without a path. True when the file was written; otherwise
    // lastWriteError says why. Point names
    // that the file cannot hold are first made storable in the model too (see
    // StorablePointName), so that the model always equals what the file reads back as.
    bool WriteGcl();

    // The boundary mapping: an axis-aligned scaling of the pixel grid onto the boundary.
    void SurveyToPixel(double north, double east, int32_t& pixelX, int32_t& pixelY) const;
    // Result: x north, y east, z 0; (0, 0, 0) while the pixel size is 0.
    Coordinate PixelToSurvey(int32_t pixelX, int32_t pixelY) const;
    // The true survey position of what the map shows at the boundary position (north, east).
    // The map places the image by the boundary, which after a control-point fit is only the
    // bounding rectangle of the turned image; the pixel there (as SurveyToPixel finds it)
    // then lies at its fitted position. Without such a fit the position itself is returned.
    Coordinate TrueSurveyPosition(double north, double east) const;
    // Survey units per pixel row and column; 0 when the pixel size is 0 or the extent has no
    // finite value.
    double NorthPerPixel() const;
    double EastPerPixel() const;

    // The model's part of opening an image, after the raster opened imagePath: reset, the
    // correction file's path (imagePath + ".GCL"), the pixel size and default boundary, the
    // file, and for ".IMG" and ".TIF" images without a file the boundary from the raster's own
    // georeferencing (saved as a new correction file); so too for a JPEG or BMP whose world
    // file gives it one. A GeoTIFF tied only by control points of its own keeps no boundary.
    void LoadForImage(const std::string& imagePath, int32_t imageType, const CLargeImage& image);

    // The file's text as WriteGcl saves it (CR LF lines), names in gclCharset.
    std::string GclText() const;
    // Applies a correction file's text as ReadGcl does (steps after reading the file). Text
    // that is not valid in the system code page but is in GB18030 is read as GB18030: the
    // names are converted and gclCharset remembers it; otherwise gclCharset is emptied.
    void ApplyGclText(std::string_view text);

    // A point name can be stored when it holds no comma, CR, LF or zero byte and none of the
    // keywords "CORRECTTYPE:" and "PIXELSIZE:", which would change how its line is read.
    static bool IsStorablePointName(std::string_view name);
    // The name as WriteGcl stores it: each forbidden character becomes a blank and the colon
    // of a keyword a semicolon. Storable names are returned unchanged.
    static std::string StorablePointName(std::string_view name);

    CMapImageFourParameter fourParameter;  // solver of the last fit
    // The fit the boundary was last derived from (by the compute job or when the file was
    // read); unsolved while the boundary is not a fitted one.
    CMapImageFourParameter lastFit;
    int32_t correctType = CorrectTypeNone;
    double west = 0;   // east coordinate of the left edge (smallest east)
    double north = 0;  // north coordinate of the top edge (largest north)
    double east = 0;   // east coordinate of the right edge (largest east)
    double south = 0;  // north coordinate of the bottom edge (smallest north)
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    std::string gclPath;  // empty: no file
    // Character set of the names in the correction file: empty for the system code page, or
    // the set the file was found in when read (a file made on a Chinese Windows system holds
    // GB18030). Names in `points` are always in the system code page, except a name that
    // fits neither, which keeps its bytes; WriteGcl writes the names back in this set.
    std::string gclCharset;
    std::vector<ImageCorrectPoint> points;
    // Why the last WriteGcl failed (the system's error text); empty after a success.
    std::string lastWriteError;

private:
    // FitControlPoints with the given solver (the load-time fit uses a temporary one).
    int32_t FitWith(CMapImageFourParameter& solver);
};
