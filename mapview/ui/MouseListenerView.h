#pragma once
// The mouse tools' gesture work: the rubber-band rectangle of the zoom tools, the shifted map
// of the pan drag, and the measurement polyline with its lengths. Rubber bands, measurement
// lines and labels go straight onto the view window and last until its next paint.

#include <QRect>
#include <QString>
#include <vector>

#include "mapview/Viewport.h"

class CMapManage;
class CMapWindow;

class CMouseListenerView : public IMouseListener {
public:
    void OnLButtonDown(const MouseEvent& event) override;
    void OnMouseMove(const MouseEvent& event) override;
    void OnLButtonUp(const MouseEvent& event) override;
    // Forgets the gesture and the measurement.
    void Clear() override;

    ScreenPoint downPoint{-1, -1};          // where the left button last went down
    int32_t buttonDown = 0;                 // 1 from a press until its release
    std::vector<ScreenPoint> bandCorners;   // far corner of the rubber band on the screen
    std::vector<Coordinate> measurePoints;  // x = north, y = east, z = 0, in click order

    // The two labels the last measurement click wrote: the segment at the middle of the new
    // line, then the total at the click.
    struct Label {
        QString text;
        QRect box;
    };
    std::vector<Label> lastLabels;

private:
    void AddMeasurePoint(CMapManage& manager, CMapWindow& view, int32_t x, int32_t y);
};
