/*
 * Turns left-button presses, moves and releases into the mouse tools' gestures. A press records
 * the down point, and with the measure tool it also adds a measurement point. Moves draw the zoom
 * tools' rubber band or shift the presented map while panning. The release hands the down and
 * release points to the manager's zoom or pan. State lives in public fields shared across calls
 * and is reset by Clear.
 */
#include "mapview/ui/MouseListenerView.h"

#include <cmath>
#include <cstdio>

#include "mapview/MapManage.h"
#include "mapview/ui/MapDrawing.h"
#include "mapview/ui/MapWindow.h"
#include "platform/LenientNumber.h"
#include "platform/qt/DrawContext.h"

namespace {
const QColor kBandColour(255, 0, 0);
const QColor kMeasureColour(0, 255, 0);
constexpr int kLabelFontHeight = 22;
constexpr int kLabelWidth = 500, kLabelHeight = 32;
constexpr int kLabelOffsetX = 4, kLabelOffsetY = 8;

// Null when the event has no manager or the manager has no registered view; every handler that
// draws checks it first.
CMapWindow* ViewOf(const MouseEvent& e) { return e.manager ? e.manager->view : nullptr; }

// Two decimals and an "m" suffix: 3.5 gives "3.50m".
QString Metres(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2fm", v);
    return QString::fromLatin1(buf);
}

// The box starts 4 px right of and 8 px above the anchor and is 500 by 32 px: anchor (100, 50)
// gives a box at (104, 42).
QRect LabelBox(int x, int y) {
    return QRect(x + kLabelOffsetX, y - kLabelOffsetY, kLabelWidth, kLabelHeight);
}
}  // namespace

void CMouseListenerView::OnLButtonDown(const MouseEvent& e) {
    if (e.manager == nullptr) return;
    buttonDown = 1;
    downPoint = ScreenPoint{e.x, e.y};
    bandCorners.clear();
    if (e.toolMode == ToolMeasure) {
        if (CMapWindow* view = ViewOf(e)) AddMeasurePoint(*e.manager, *view, e.x, e.y);
    }
}

void CMouseListenerView::AddMeasurePoint(CMapManage& manager, CMapWindow& view, int32_t x,
                                         int32_t y) {
    const Coordinate p = manager.ScreenToSurvey(x, y);
    if (measurePoints.empty()) {
        measurePoints.push_back(p);
        return;
    }
    // The last point is mapped back to screen pixels, so the new line starts where that point now
    // lies under the current zoom and pan.
    const Coordinate& last = measurePoints.back();
    const ScreenPoint l = manager.SurveyToScreen(last.x, last.y);
    if (l.x == x && l.y == y) return;  // a click on the last point adds nothing
    measurePoints.push_back(p);

    CDrawContext dc = view.DrawOnWindow();
    dc.SetPen(PenStyle::Solid, 1, kMeasureColour);
    dc.MoveTo(l.x, l.y);
    dc.LineTo(x, y);

    // Lengths in survey units (metres) between the points' true survey positions.
    double segment = 0, total = 0;
    // After the loop, segment holds the newest pair's length and total the sum over all pairs:
    // lengths 3 and 4 give segment 4 and total 7.
    for (size_t i = 0; i + 1 < measurePoints.size(); ++i) {
        segment = manager.TrueDistance(measurePoints[i], measurePoints[i + 1]);
        total += segment;
    }
    // Built on the first measurement and kept for the rest of the process.
    static const QFont font = CellHeightFont(kLabelFontHeight);
    dc.SetTransparentBackground();
    // The midpoint is rounded by adding 0.5 before truncating: l.x 10 and x 15 give 12.5 + 0.5, so
    // 13.
    const int ax = TruncToInt32((static_cast<double>(l.x) + x) * 0.5 + 0.5);
    const int ay = TruncToInt32((static_cast<double>(l.y) + y) * 0.5 + 0.5);
    lastLabels = {{Metres(segment), LabelBox(ax, ay)}, {Metres(total), LabelBox(x, y)}};
    for (const Label& label : lastLabels)
        dc.DrawTextInBox(label.text, label.box, font, kMeasureColour);
}

void CMouseListenerView::OnMouseMove(const MouseEvent& e) {
    CMapWindow* view = ViewOf(e);
    // Moves without a seen press do nothing.
    if (view == nullptr || buttonDown == 0) return;
    if (e.toolMode == ToolZoomIn || e.toolMode == ToolZoomOut) {
        // Each rectangle is drawn twice under the NOT-XOR pen: the second drawing erases it.
        CDrawContext dc = view->DrawOnWindow();
        dc.SetTransparentBackground();
        dc.SetNotXorPen(true);
        dc.SetPen(PenStyle::Dot, 1, kBandColour);
        dc.SetHollowBrush();
        // The previous rectangle is redrawn first to erase it, so only the current one stays on
        // screen; bandCorners holds at most one corner.
        if (!bandCorners.empty()) {
            const ScreenPoint q = bandCorners.back();
            dc.Rectangle(downPoint.x, downPoint.y, q.x, q.y);
            bandCorners.clear();
        }
        dc.Rectangle(downPoint.x, downPoint.y, e.x, e.y);
        bandCorners.push_back(ScreenPoint{e.x, e.y});
    } else if (e.toolMode == ToolPan) {
        // The back buffer is shown shifted by the drag so far; the map itself moves only on
        // release.
        view->Drawing().Present(e.x - downPoint.x, e.y - downPoint.y);
    }
}

void CMouseListenerView::OnLButtonUp(const MouseEvent& e) {
    if (e.manager == nullptr) return;
    // No gesture to end: a right click cancelled it (Clear), or the press was not seen.
    const bool gesture = buttonDown != 0;
    // Reset before the view check, so a release never leaves the gesture open.
    buttonDown = 0;
    if (ViewOf(e) == nullptr || !gesture) return;
    const int32_t x1 = downPoint.x, y1 = downPoint.y;
    switch (e.toolMode) {
        case ToolZoomIn:
            e.manager->ZoomIn(x1, y1, e.x, e.y);
            break;
        case ToolZoomOut:
            e.manager->ZoomOut(x1, y1, e.x, e.y);
            break;
        case ToolPan:
            e.manager->PanBy(x1, y1, e.x, e.y);
            break;
        default:
            break;
    }
    bandCorners.clear();
}

void CMouseListenerView::Clear() {
    downPoint = ScreenPoint{-1, -1};
    buttonDown = 0;
    // Swapping with empty vectors frees their storage as well as their contents.
    std::vector<ScreenPoint>().swap(bandCorners);
    std::vector<Coordinate>().swap(measurePoints);
    lastLabels.clear();
}
