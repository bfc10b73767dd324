/*
 * Converts between client pixels and survey positions, fits a survey rectangle into the client
 * area, and finds the active mouse listener.
 */
#include "mapview/Viewport.h"

#include <algorithm>
#include <cmath>

#include "platform/LenientNumber.h"

Coordinate MapViewport::ScreenToSurvey(int32_t x, int32_t y) const {
    Coordinate c;
    // Client y grows downward, so north is measured up from the client rectangle's bottom edge.
    c.x = (static_cast<double>(clientRect.bottom) - y) * unitsPerPixel + originNorth;
    c.y = (static_cast<double>(x) - clientRect.left) * unitsPerPixel + originEast;
    return c;
}

namespace {
int32_t ToScreen(double v) {
    const double limit = MapViewport::kScreenLimit;
    if (std::isnan(v)) return 0;
    return TruncToInt32(std::clamp(v, -limit, limit));
}
}  // namespace

ScreenPoint MapViewport::SurveyToScreen(double north, double east) const {
    ScreenPoint p;
    // The negated >= also sends a NaN scale to (0, 0).
    if (!(unitsPerPixel >= 0.000001)) return p;
    p.x = ToScreen((east - originEast) / unitsPerPixel + clientRect.left + 0.5);
    p.y = ToScreen(clientRect.bottom - (north - originNorth) / unitsPerPixel + 0.5);
    return p;
}

bool MapViewport::FitRect(double south, double west, double north, double east,
                          ViewState& out) const {
    if (north < south || east < west) return false;
    const double width = clientRect.Width(), height = clientRect.Height();
    // Without a client area there is nothing to fit into (a headless manager, or a view not
    // yet sized); dividing by it would give no finite view.
    if (width <= 0 || height <= 0) return false;
    ViewState v;
    // The larger ratio makes both extents fit. Example: 1000 x 500 units into 200 x 200 pixels
    // gives 5 units per pixel, and originNorth = centre north - 500.
    v.unitsPerPixel = std::max((east - west) / width, (north - south) / height);
    v.originNorth = (south + north) / 2 - height * v.unitsPerPixel / 2;
    v.originEast = (west + east) / 2 - width * v.unitsPerPixel / 2;
    if (!std::isfinite(v.unitsPerPixel) || !std::isfinite(v.originNorth) ||
        !std::isfinite(v.originEast))
        return false;
    out = v;
    return true;
}

IMouseListener* ToolRegistry::ActiveListener() const {
    auto it = listeners.find(activeListenerKey);
    return it == listeners.end() ? nullptr : it->second.get();
}
