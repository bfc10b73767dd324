#pragma once
// The map view's transform between client pixels and survey positions, and the mouse tool
// state. Client pixels: x to the right, y downwards. Survey: north and east.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "georef/FourParameter.h"

class CMapManage;

// Tool modes (ToolRegistry::toolMode, MouseEvent::toolMode).
constexpr int32_t ToolNone = 0;
constexpr int32_t ToolZoomIn = 11;
constexpr int32_t ToolZoomOut = 12;
constexpr int32_t ToolPan = 13;
constexpr int32_t ToolPickPoint = 17;
constexpr int32_t ToolMeasure = 22;

// The one key under which the mouse tool listener is registered.
constexpr int32_t kToolListenerKey = 10;

// A colour as 0x00BBGGRR.
constexpr uint32_t MakeRgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
constexpr uint32_t kMapBackgroundColour = MakeRgb(128, 128, 128);

struct ClientRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const ClientRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const ClientRect& o) const { return !(*this == o); }
};

struct ScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ScreenPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const ScreenPoint& o) const { return !(*this == o); }
};

// Origin and scale of a view, as SetView takes them and FitRect gives them.
struct ViewState {
    double originNorth = 0;
    double originEast = 0;
    double unitsPerPixel = 1.0;
};

struct MapViewport {
    double originNorth = 0;      // survey north of the client rectangle's bottom edge
    double originEast = 0;       // survey east of the client rectangle's left edge
    double unitsPerPixel = 1.0;  // survey units per screen pixel, both axes
    ClientRect clientRect;       // from the view's client area: left and top are 0
    uint32_t backgroundColour = kMapBackgroundColour;

    // north = (bottom - y) * unitsPerPixel + originNorth, east = (x - left) * unitsPerPixel +
    // originEast. Result: x = north, y = east, z = 0.
    Coordinate ScreenToSurvey(int32_t x, int32_t y) const;
    // Rounded client point; (0, 0) when unitsPerPixel is below 0.000001 or the result has no
    // finite value. Points far off the screen are pinned at +-kScreenLimit, so callers may
    // add marker offsets and take differences without overflow.
    ScreenPoint SurveyToScreen(double north, double east) const;
    // The view that shows the rectangle centred in clientRect. False (out untouched) when
    // north < south or east < west, when the client rectangle is empty, or when the result has
    // no finite value.
    bool FitRect(double south, double west, double north, double east, ViewState& out) const;
    ViewState State() const { return ViewState{originNorth, originEast, unitsPerPixel}; }

    static constexpr int32_t kScreenLimit = 1 << 30;
};

struct MouseEvent {
    int32_t x = 0;  // client pixels
    int32_t y = 0;
    uint32_t keyFlags = 0;        // mouse-key state of the message; bit 0 the left button
    int32_t toolMode = ToolNone;  // toolMode at the time of the message
    CMapManage* manager = nullptr;
};

// The mouse tool listener's operations, as the view calls them. The desktop's
// CMouseListenerView implements it; the map manager only keeps it.
class IMouseListener {
public:
    virtual ~IMouseListener() = default;
    virtual void OnLButtonDown(const MouseEvent& event) = 0;
    virtual void OnMouseMove(const MouseEvent& event) = 0;
    virtual void OnLButtonUp(const MouseEvent& event) = 0;
    virtual void Clear() = 0;
};

struct ToolRegistry {
    int32_t activeListenerKey = 0;  // 10 once a tool command or an open has run
    int32_t toolMode = ToolNone;
    std::unordered_map<int32_t, std::unique_ptr<IMouseListener>> listeners;  // owned

    // The listener under activeListenerKey, or null.
    IMouseListener* ActiveListener() const;
};
