#include "georef/CorrectModel.h"

#include <algorithm>
#include <cmath>

#include "platform/FileSystem.h"
#include "platform/LenientNumber.h"
#include "raster/ImageType.h"
#include "raster/LargeImage.h"

CMapImageCorrect::CMapImageCorrect() { Reset(); }

CMapImageCorrect::~CMapImageCorrect() = default;

void CMapImageCorrect::Reset() {
    west = 0;
    north = pixelHeight;
    east = pixelWidth;
    south = 0;
    correctType = CorrectTypeNone;
    std::vector<ImageCorrectPoint>().swap(points);
    fourParameter.Reset();
    lastFit.Reset();
}

void CMapImageCorrect::SetBoundary(double w, double n, double e, double s) {
    // Written so that NaN and infinite extents are refused as well.
    const double height = n - s, width = e - w;
    if (!(height >= 0.000001 && width >= 0.000001) || !std::isfinite(height) ||
        !std::isfinite(width))
        return;
    west = w;
    north = n;
    east = e;
    south = s;
    correctType = CorrectTypeBoundary;
    lastFit.Reset();
    points.clear();
    ImageCorrectPoint leftTop;
    leftTop.used = 1;
    leftTop.name = "LeftTop";
    leftTop.measured.x = n;
    leftTop.measured.y = w;
    ImageCorrectPoint rightBottom;
    rightBottom.used = 1;
    rightBottom.name = "RightBottom";
    rightBottom.pixelX = pixelWidth;
    rightBottom.pixelY = pixelHeight;
    rightBottom.measured.x = s;
    rightBottom.measured.y = e;
    points.push_back(leftTop);
    points.push_back(rightBottom);
}

namespace {

bool AllFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

// On success stores the residuals of every point and the bounding rectangle of the transformed
// image corners. A fit whose parameters, residuals or rectangle have no finite value
// (coordinates near the limits of a double) counts as failed and changes nothing.
int32_t CMapImageCorrect::FitWith(CMapImageFourParameter& solver) {
    CMapImageCorrect& model = *this;
    solver.Reset();
    for (const ImageCorrectPoint& p : model.points) {
        if (p.used == 0) continue;
        Coordinate source;
        source.x = p.pixelX;
        source.y = p.pixelY;
        solver.AddPair(source, p.measured);
    }
    if (solver.Solve() == 0) return 0;
    if (!AllFinite({solver.scale, solver.rotation, solver.shiftX, solver.shiftY})) return 0;

    std::vector<Coordinate> residuals;
    residuals.reserve(model.points.size());
    for (const ImageCorrectPoint& p : model.points) {
        const Coordinate t = solver.Transform(p.pixelX, p.pixelY);
        Coordinate r;
        r.x = p.measured.x - t.x;
        r.y = p.measured.y - t.y;
        if (!AllFinite({r.x, r.y})) return 0;
        residuals.push_back(r);
    }
    const double w = model.pixelWidth, h = model.pixelHeight;
    const Coordinate corners[4] = {solver.Transform(0, 0), solver.Transform(w, h),
                                   solver.Transform(0, h), solver.Transform(w, 0)};
    double minEast = corners[0].y, maxEast = corners[0].y;
    double minNorth = corners[0].x, maxNorth = corners[0].x;
    for (const Coordinate& c : corners) {
        minEast = std::min(minEast, c.y);
        maxEast = std::max(maxEast, c.y);
        minNorth = std::min(minNorth, c.x);
        maxNorth = std::max(maxNorth, c.x);
    }
    if (!AllFinite({minEast, maxEast, minNorth, maxNorth})) return 0;

    for (size_t i = 0; i < model.points.size(); ++i) model.points[i].residual = residuals[i];
    model.west = minEast;
    model.east = maxEast;
    model.north = maxNorth;
    model.south = minNorth;
    model.lastFit = solver;
    model.lastFit.calData.clear();  // the parameters are what is kept
    return 1;
}

int32_t CMapImageCorrect::FitControlPoints() { return FitWith(fourParameter); }

bool CMapImageCorrect::TooFewToTurn(const std::vector<ImageCorrectPoint>& points) {
    const ImageCorrectPoint* first = nullptr;
    for (const ImageCorrectPoint& p : points) {
        if (p.used == 0) continue;
        if (first == nullptr)
            first = &p;
        else if (p.pixelX != first->pixelX || p.pixelY != first->pixelY)
            return false;
    }
    return first != nullptr;
}

void CMapImageCorrect::SurveyToPixel(double n, double e, int32_t& pixelX, int32_t& pixelY) const {
    // A boundary without extent maps nothing into the image.
    if (east == west || north == south) {
        pixelX = pixelY = kPixelOutside;
        return;
    }
    const double x = (e - west) * pixelWidth / (east - west) + 0.5;
    const double y = (north - n) * pixelHeight / (north - south) + 0.5;
    pixelX = TruncToInt32(x, kPixelOutside);
    pixelY = TruncToInt32(y, kPixelOutside);
}

Coordinate CMapImageCorrect::PixelToSurvey(int32_t px, int32_t py) const {
    Coordinate c;
    if (pixelWidth == 0 || pixelHeight == 0) return c;
    c.x = south + (north - south) * (static_cast<double>(pixelHeight) - py) / pixelHeight;
    c.y = west + (east - west) * static_cast<double>(px) / pixelWidth;
    return c;
}

Coordinate CMapImageCorrect::TrueSurveyPosition(double n, double e) const {
    Coordinate c;
    if (correctType != CorrectTypeControlPoint || lastFit.solved == 0) {
        c.x = n;
        c.y = e;
        return c;
    }
    int32_t px = 0, py = 0;
    SurveyToPixel(n, e, px, py);
    c = lastFit.Transform(px, py);
    c.z = 0;
    return c;
}

// Both give 0 also when the boundary's extent has no finite value, so that drawing treats
// the model like one without extent.
double CMapImageCorrect::NorthPerPixel() const {
    if (pixelHeight == 0) return 0;
    const double v = (north - south) / pixelHeight;
    return std::isfinite(v) ? v : 0;
}

double CMapImageCorrect::EastPerPixel() const {
    if (pixelWidth == 0) return 0;
    const double v = (east - west) / pixelWidth;
    return std::isfinite(v) ? v : 0;
}

void CMapImageCorrect::LoadForImage(const std::string& imagePath, int32_t imageType,
                                    const CLargeImage& image) {
    Reset();
    gclPath = imagePath + ".GCL";
    gclCharset.clear();  // a file made for this image is in the system code page
    pixelWidth = image.width;
    pixelHeight = image.height;
    west = 0;
    south = 0;
    east = pixelWidth;
    north = pixelHeight;
    // Whether a file was there before reading: a file that exists but cannot be read is never
    // replaced by the fallback below, which would lose its control points.
    const bool hadFile = PathExists(gclPath);
    if (ReadGcl() == 0) {
        const double w = pixelWidth, h = pixelHeight;
        if (imageType == ImageTypeImg) {
            SetBoundary(image.originEast, image.originNorth,
                        image.originEast + w * image.pixelSizeEast,
                        image.originNorth + h * image.pixelSizeNorth);
        } else if (imageType == ImageTypeTif && !image.ownGeoTransform &&
                   image.embeddedGcpCount > 0) {
            // Tied by its own control points, not by a geotransform: they are offered as
            // control points, which a boundary of the bare pixel grid would refuse.
            return;
        } else if (imageType == ImageTypeTif ||
                   ((imageType == ImageTypeJpg || imageType == ImageTypeBmp) &&
                    image.ownGeoTransform)) {
            // A JPEG or BMP with a world file is georeferenced by it as a GeoTIFF is.
            SetBoundary(image.boundsWest, image.boundsNorth, image.boundsEast, image.boundsSouth);
        } else {
            return;
        }
        if (!hadFile) WriteGcl();
        return;
    }
    if (correctType == CorrectTypeBoundary) SetBoundary(west, north, east, south);
}
