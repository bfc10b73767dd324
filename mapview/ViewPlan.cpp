/*
 * Turns a viewport and the correction model's boundary into a ViewPlan. PlanView finds the visible
 * survey rectangle and converts it to pixels of a picture built at min(kx, ky). It also picks the
 * screen size, stretching along the other axis when pixels are not square. ClipToGrid trims
 * picture windows to the grid, and PictureSurveyRect maps a window back to survey coordinates.
 */
#include "mapview/ViewPlan.h"

#include <algorithm>
#include <cmath>

#include "georef/CorrectModel.h"
#include "platform/LenientNumber.h"

namespace {
int32_t Round(double v) { return TruncToInt32(v + 0.5); }
}  // namespace

// Takes int64_t so callers can pass x + width without int32 overflow. Example: x0 = -10, x1 = 50
// on a grid 40 wide gives x = 0, width = 40.
PictureWindow ClipToGrid(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const PictureGrid& grid) {
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, grid.width);
    y1 = std::min<int64_t>(y1, grid.height);
    PictureWindow w;
    if (x1 <= x0 || y1 <= y0) return w;
    w.x = static_cast<int32_t>(x0);
    w.y = static_cast<int32_t>(y0);
    w.width = static_cast<int32_t>(x1 - x0);
    w.height = static_cast<int32_t>(y1 - y0);
    return w;
}

PictureWindow ViewPlan::VisibleInGrid() const {
    return ClipToGrid(visible.x, visible.y, int64_t{visible.x} + visible.width,
                      int64_t{visible.y} + visible.height, grid);
}

ViewPlan PlanView(const MapViewport& vp, const CMapImageCorrect& m, int32_t rasterWidth,
                  int32_t rasterHeight) {
    ViewPlan plan;
    const ClientRect& rc = vp.clientRect;
    const double S = vp.unitsPerPixel, N0 = vp.originNorth, E0 = vp.originEast;
    // Survey positions of the client edges.
    const double Nt = rc.Height() * S + N0, Nb = N0, El = E0, Er = rc.Width() * S + E0;
    // Client area and boundary do not overlap, so kind stays at its default, Background.
    if (Nt < m.south || Nb > m.north || Er < m.west || El > m.east) return plan;
    const double ph = m.NorthPerPixel(), pw = m.EastPerPixel();
    if (ph < 0.000001 || pw < 0.000001) {
        plan.kind = ViewPlan::Kind::NoExtent;
        return plan;
    }
    plan.kind = ViewPlan::Kind::Image;
    const double ky = ph / S, kx = pw / S;  // screen pixels per image pixel
    plan.kx = kx;
    plan.ky = ky;
    // The visible part of the image, in survey coordinates and on the screen.
    const double Wc = std::max(El, m.west), Ec = std::min(Er, m.east);
    const double Nc = std::min(Nt, m.north), Sc = std::max(Nb, m.south);
    const ScreenPoint p1 = vp.SurveyToScreen(Nc, Wc);
    const ScreenPoint p2 = vp.SurveyToScreen(Sc, Ec);
    // The same part in pixels of the picture, which is built at the smaller of the two scales.
    const double k = std::min(kx, ky);
    plan.scale = k;
    plan.grid = PictureGridAt(rasterWidth, rasterHeight, k);
    const int32_t w = Round((Ec - Wc) * k / pw), h = Round((Nc - Sc) * k / ph);
    // xs and ys start as screen-pixel offsets of the visible corner (raster pixels times kx or
    // ky). The branch below rescales the axis whose factor is not k, so both end in picture
    // pixels.
    int32_t xs = Round((Wc - m.west) * m.pixelWidth * kx / (m.east - m.west));
    int32_t ys = Round((m.north - Nc) * m.pixelHeight * ky / (m.north - m.south));
    if (ky - kx > 0.0001)
        ys = Round(ys * kx / ky);
    else
        xs = Round(xs * ky / kx);
    plan.visible = PictureWindow{xs, ys, w, h};
    plan.topLeft = p1;
    // Square pixels need no stretch; the size comes from the two rounded corners that
    // SurveyToScreen gives.
    if (std::fabs(std::fabs(ph) - std::fabs(pw)) < 0.0001) {
        plan.destWidth = p2.x - p1.x;
        plan.destHeight = p2.y - p1.y;
    } else if (ky - kx < 0.0001) {
        plan.stretch = true;
        plan.destWidth = Round(w * kx / ky);
        plan.destHeight = h;
    } else {
        plan.stretch = true;
        plan.destWidth = w;
        plan.destHeight = Round(h * ky / kx);
    }
    return plan;
}

SurveyRect PictureSurveyRect(const PictureGrid& grid, const PictureWindow& window,
                             const CMapImageCorrect& m) {
    SurveyRect r;
    // Example: a grid 100 wide over west 0..east 1000 is 10 units per picture pixel, so window x
    // 20, width 30 covers 200..500.
    if (grid.width <= 0 || grid.height <= 0) return r;
    const double eastPerPicturePixel = (m.east - m.west) / grid.width;
    const double northPerPicturePixel = (m.north - m.south) / grid.height;
    r.west = m.west + window.x * eastPerPicturePixel;
    r.east = m.west + (static_cast<double>(window.x) + window.width) * eastPerPicturePixel;
    r.north = m.north - window.y * northPerPicturePixel;
    r.south = m.north - (static_cast<double>(window.y) + window.height) * northPerPicturePixel;
    return r;
}

double OneToOneUnitsPerPixel(const CMapImageCorrect& m) {
    const double ph = m.NorthPerPixel(), pw = m.EastPerPixel();
    // Example: ph = 2, pw = 3 gives 2, so ky = 1 and kx = 1.5; the picture is built at scale 1 and
    // stretched only across.
    if (ph < 0.000001 || pw < 0.000001) return 0;
    return std::min(ph, pw);
}
