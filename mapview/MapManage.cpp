/*
 * Turns mouse gestures, keys and window sizes into a new viewport origin and scale, and keeps the
 * view tied to the loaded raster and its correction model. Every navigation step works out a
 * survey origin and units per pixel and passes them to SetView. SetView goes through ApplyView,
 * which compares against the current viewport, and redraws only when a value changed and an image
 * is loaded. Drawing is reached only through the hooks, so without them the viewport still updates
 * but nothing is painted. LoadImage resets the viewport, lets the correction model read the
 * georeferencing, fits its boundary and redraws once.
 */
#include "mapview/MapManage.h"

#include <cmath>
#include <cstdlib>

#include "mapview/ViewPlan.h"
#include "platform/FileSystem.h"

CMapManage::CMapManage() : toolRegistry(std::make_unique<ToolRegistry>()) {}

// The raster closes itself; the hooks are not called here, because what they reach (the
// desktop's view and back buffer) may already be gone.
CMapManage::~CMapManage() { correction.Reset(); }

bool CMapManage::ApplyView(double originNorth, double originEast, double unitsPerPixel) {
    // Non-finite values are refused before the comparison, so a NaN never reaches the viewport.
    if (!std::isfinite(originNorth) || !std::isfinite(originEast) || !std::isfinite(unitsPerPixel))
        return false;
    // The view counts as unchanged only when all three values lie within 0.000001 of the current
    // ones; a change in any one of them stores all three.
    if (std::fabs(viewport.originNorth - originNorth) < 0.000001 &&
        std::fabs(viewport.originEast - originEast) < 0.000001 &&
        std::fabs(viewport.unitsPerPixel - unitsPerPixel) < 0.000001)
        return false;
    viewport.originNorth = originNorth;
    viewport.originEast = originEast;
    viewport.unitsPerPixel = unitsPerPixel;
    return true;
}

void CMapManage::SetView(double originNorth, double originEast, double unitsPerPixel) {
    // Without a loaded image the viewport still changes, but no drawing is done.
    if (ApplyView(originNorth, originEast, unitsPerPixel) && IsImageLoaded()) Redraw();
}

void CMapManage::FullExtent() {
    if (!IsImageLoaded()) return;
    ViewState v;
    if (FitRect(correction.south, correction.west, correction.north, correction.east, v))
        SetView(v.originNorth, v.originEast, v.unitsPerPixel);
}

namespace {

// Both axes must move by more than 5 pixels, so a 100 x 3 drag counts as a click. The subtraction
// is done in 64 bits so extreme coordinates cannot overflow.
bool IsRectangleGesture(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return std::llabs(static_cast<int64_t>(x1) - x2) > 5 &&
           std::llabs(static_cast<int64_t>(y1) - y2) > 5;
}

// Centre of a gesture: the integer mean (truncated toward zero), then rounded by adding 0.5
// and truncating.
int32_t GestureCentre(int32_t a, int32_t b) {
    // For example, a = 3 and b = 6 give d = 4 (9 / 2 truncated), and 4.5 truncates back to 4. A
    // negative d such as -3 gives -2.5, which truncates to -2.
    const int64_t d = (static_cast<int64_t>(a) + b) / 2;
    return static_cast<int32_t>(static_cast<int64_t>(static_cast<double>(d) + 0.5));
}

}  // namespace

void CMapManage::ZoomIn(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const ClientRect& r = viewport.clientRect;
    if (IsRectangleGesture(x1, y1, x2, y2)) {
        const Coordinate a = ScreenToSurvey(x1, y1), b = ScreenToSurvey(x2, y2);
        ViewState v;
        // Taking the min and max of each axis makes the direction of the drag irrelevant.
        if (FitRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                    v))
            SetView(v.originNorth, v.originEast, v.unitsPerPixel);
        return;
    }
    const int32_t cx = GestureCentre(x1, x2), cy = GestureCentre(y1, y2);
    const Coordinate c = ScreenToSurvey(cx, cy);
    const double s = 0.75 * viewport.unitsPerPixel;
    // Keeps survey point c under pixel (cx, cy) at the new scale. The origin lies at the client's
    // bottom edge and column 0, so north is c.x less the rows above the bottom times s. For
    // example, units per pixel of 2 gives s = 1.5, and cx = 100 gives originEast = c.y - 150.
    SetView(c.x - (static_cast<double>(r.bottom) - r.top - cy) * s, c.y - cx * s, s);
}

void CMapManage::ZoomOut(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const ClientRect& r = viewport.clientRect;
    double s;
    if (IsRectangleGesture(x1, y1, x2, y2)) {
        const double fx =
            static_cast<double>(r.Width()) / std::llabs(static_cast<int64_t>(x1) - x2);
        const double fy =
            static_cast<double>(r.Height()) / std::llabs(static_cast<int64_t>(y1) - y2);
        // The larger ratio wins, so the old view shrinks into the dragged rectangle. For example,
        // an 800x600 client and a 200x300 rectangle give fx = 4 and fy = 2, so the scale becomes
        // four times coarser.
        s = viewport.unitsPerPixel * std::max(fx, fy);
    } else {
        s = 1.25 * viewport.unitsPerPixel;
    }
    const int32_t cx = GestureCentre(x1, x2), cy = GestureCentre(y1, y2);
    const Coordinate c = ScreenToSurvey(cx, cy);
    SetView(c.x - (static_cast<double>(r.bottom) - r.top - cy) * s, c.y - cx * s, s);
}

void CMapManage::PanBy(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2 && y1 == y2) return;
    const double upp = viewport.unitsPerPixel;
    // Dragging right or down moves the origin west or north by the drag in pixels times the scale,
    // so the map follows the pointer.
    SetView(viewport.originNorth - (static_cast<double>(y1) - y2) * upp,
            viewport.originEast - (static_cast<double>(x2) - x1) * upp, upp);
}

void CMapManage::ZoomInAtCentre() {
    const ClientRect& r = viewport.clientRect;
    const int32_t cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
    ZoomIn(cx, cy, cx, cy);
}

void CMapManage::ZoomOutAtCentre() {
    const ClientRect& r = viewport.clientRect;
    const int32_t cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
    ZoomOut(cx, cy, cx, cy);
}

void CMapManage::PanByFraction(double dx, double dy) {
    const ClientRect& r = viewport.clientRect;
    const int32_t cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
    // The offsets truncate toward zero; for example, dx = 0.1 of a width of 805 is 80 pixels.
    const int32_t sx = static_cast<int32_t>(r.Width() * dx),
                  sy = static_cast<int32_t>(r.Height() * dy);
    // Showing what lies further east is dragging the map to the west.
    PanBy(cx, cy, cx - sx, cy - sy);
}

void CMapManage::ZoomToOneToOne() {
    if (!IsImageLoaded()) return;
    const double s = OneToOneUnitsPerPixel(correction);
    // The negated comparison also rejects NaN.
    if (!(s > 0)) return;
    const ClientRect& r = viewport.clientRect;
    const int32_t cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
    const Coordinate c = ScreenToSurvey(cx, cy);
    // Keeps the survey point at the centre pixel, with the offsets measured from the client's
    // bottom and left edges.
    SetView(c.x - (static_cast<double>(r.bottom) - cy) * s, c.y - (cx - r.left) * s, s);
}

void CMapManage::Resize(const ClientRect& rect) {
    // An empty rectangle or an unchanged one causes neither a store nor a redraw.
    if (rect.Width() == 0 || rect.Height() == 0) return;
    if (rect == viewport.clientRect) return;
    viewport.clientRect = rect;
    if (IsImageLoaded()) Redraw();
}

bool CMapManage::LoadImage(const std::string& path) {
    // A FIFO or device named as an image would hold the raster library's open for ever.
    if (!IsRegularFile(path)) return false;
    imageType = ImageTypeFromPath(path);
    if (imageType == ImageTypeOther) return false;
    if (!image.Open(path)) return false;
    imagePath = path;
    // The serial increases even when the same path is loaded again, so the reopening counts as a
    // new raster.
    ++loadSerial;
    viewport.originNorth = 0;
    viewport.originEast = 0;
    viewport.unitsPerPixel = 1.0;
    viewport.backgroundColour = kMapBackgroundColour;
    correction.LoadForImage(path, imageType, image);
    // The whole boundary, drawn once whether or not the view moved.
    ViewState v;
    // ApplyView is used instead of SetView so that the Redraw below is the only draw.
    if (IsImageLoaded() &&
        FitRect(correction.south, correction.west, correction.north, correction.east, v))
        ApplyView(v.originNorth, v.originEast, v.unitsPerPixel);
    Redraw();
    return true;
}

std::vector<ScreenPoint> CMapManage::ControlPointMarks() const {
    std::vector<ScreenPoint> marks;
    const CMapImageCorrect& m = correction;
    // Each model point is mapped from pixel to survey to client position.
    if (m.correctType != CorrectTypeControlPoint && m.correctType != CorrectTypeBoundary)
        return marks;
    marks.reserve(m.points.size());
    for (const ImageCorrectPoint& pt : m.points) {
        const Coordinate s = m.PixelToSurvey(pt.pixelX, pt.pixelY);
        marks.push_back(SurveyToScreen(s.x, s.y));
    }
    return marks;
}

PointerPlace CMapManage::PlaceAt(int32_t x, int32_t y) const {
    PointerPlace place;
    const Coordinate s = ScreenToSurvey(x, y);  // x north, y east
    place.corrected = correction.correctType != CorrectTypeNone;
    place.survey = place.corrected ? correction.TrueSurveyPosition(s.x, s.y) : s;
    // The pixel comes from the view position s, not from the true position.
    correction.SurveyToPixel(s.x, s.y, place.pixelX, place.pixelY);
    // The far edges count as on the image: a point on the last column's right half rounds
    // to pixelX = width.
    place.onImage = place.pixelX >= 0 && place.pixelY >= 0 && place.pixelX <= image.width &&
                    place.pixelY <= image.height;
    return place;
}

double CMapManage::TrueDistance(const Coordinate& a, const Coordinate& b) const {
    const Coordinate p = correction.TrueSurveyPosition(a.x, a.y);
    const Coordinate q = correction.TrueSurveyPosition(b.x, b.y);
    // A plain Euclidean distance in north and east.
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
}

void CMapManage::Render() {
    if (renderHook) renderHook();
}

void CMapManage::Invalidate() {
    if (invalidateHook) invalidateHook();
}

void CMapManage::Redraw() {
    // The rebuild comes before the invalidation, so the repaint shows the new buffer.
    Render();
    Invalidate();
}

void CMapManage::ReleaseBackBuffer() {
    if (releaseBackBufferHook) releaseBackBufferHook();
}
