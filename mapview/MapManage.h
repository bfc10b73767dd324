#pragma once
// The map manager: ties the map view to the raster, the correction model and the mouse tools,
// and keeps the viewport with its navigation. Free of window code: whatever the window does
// (rebuilding the back buffer, invalidating, releasing the back buffer) is reached through
// the hooks, which the desktop connects and which are empty in headless use.
//
// Survey coordinates of the view are those of the correction model: for an image without a
// correction, the pixel grid with north up (one unit per image pixel).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "georef/CorrectModel.h"
#include "mapview/ViewPlan.h"
#include "mapview/Viewport.h"
#include "raster/ImageType.h"
#include "raster/LargeImage.h"

class CMapWindow;

// What lies under a client point of the view.
struct PointerPlace {
    bool corrected = false;  // the image has a correction: survey holds its true position
    Coordinate survey;       // x north, y east
    int32_t pixelX = 0;      // the image pixel there (SurveyToPixel of the view's position)
    int32_t pixelY = 0;
    bool onImage = false;  // the pixel lies on the image, its right and bottom edge included
};

class CMapManage {
public:
    CMapManage();
    virtual ~CMapManage();
    CMapManage(const CMapManage&) = delete;
    CMapManage& operator=(const CMapManage&) = delete;

    // An image counts as loaded when imagePath is longer than 4 characters.
    bool IsImageLoaded() const { return imagePath.size() > 4; }

    // --- viewport (client pixels <-> survey north/east) ---
    Coordinate ScreenToSurvey(int32_t x, int32_t y) const { return viewport.ScreenToSurvey(x, y); }
    ScreenPoint SurveyToScreen(double north, double east) const {
        return viewport.SurveyToScreen(north, east);
    }
    bool FitRect(double south, double west, double north, double east, ViewState& out) const {
        return viewport.FitRect(south, west, north, east, out);
    }
    // The only place where origin and scale change. Changes smaller than 0.000001 in all three
    // values are no change; values without a finite value are refused. Redraws when an image
    // is loaded and the view changed.
    void SetView(double originNorth, double originEast, double unitsPerPixel);
    // Shows the correction model's whole boundary; nothing when no image is loaded.
    void FullExtent();
    // (x1, y1): where the left button went down; (x2, y2): where it came up. A gesture of 5
    // pixels or less in either direction is a click.
    void ZoomIn(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void ZoomOut(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void PanBy(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Keyboard navigation about the client area's centre: zoom in or out by the click factors
    // (0.75, 1.25), and pan by a fraction of the client size (positive dx shows what lies
    // further east, positive dy what lies further south).
    void ZoomInAtCentre();
    void ZoomOutAtCentre();
    void PanByFraction(double dx, double dy);
    // One screen pixel per image pixel (the finer axis unstretched), about the centre.
    void ZoomToOneToOne();
    // A new client rectangle; an empty one (minimised window) is ignored. Origin and scale
    // stay, so the view grows or shrinks to the top and right. Redraws when it changed and an
    // image is loaded.
    void Resize(const ClientRect& rect);

    // Loads path as the current image: the file must exist with the extension .bmp, .jpg, .tif
    // or .img (any case) and open through GDAL; then the viewport is reset, the correction
    // model reads or derives the georeferencing, and the full extent is shown and redrawn.
    // False when the image was not loaded (imagePath is then left as it was).
    bool LoadImage(const std::string& path);

    // --- what the view draws and tells, from the correction model ---
    // The plan of the current view over the image placed by the correction model.
    ViewPlan PlanCurrentView() const {
        return PlanView(viewport, correction, image.width, image.height);
    }
    // Survey rectangle of picture pixels window of grid (to place an older picture).
    SurveyRect PictureSurveyRect(const PictureGrid& grid, const PictureWindow& window) const {
        return ::PictureSurveyRect(grid, window, correction);
    }
    // Client positions of the model's points, when it is tied by control points or by its
    // boundary; none otherwise.
    std::vector<ScreenPoint> ControlPointMarks() const;
    // What lies under client point (x, y).
    PointerPlace PlaceAt(int32_t x, int32_t y) const;
    // Distance between the true survey positions of two survey positions of the view, north
    // and east only (the drawn map of a fitted image is only its bounding rectangle).
    double TrueDistance(const Coordinate& a, const Coordinate& b) const;
    // Whether a pixel may be picked as a control point: not on an Imagine image, nor on an
    // image tied by its boundary.
    bool PickingAllowed() const {
        return imageType != ImageTypeImg && correction.correctType != CorrectTypeBoundary;
    }

    // --- window hooks ---
    void Render();             // renderHook, when connected
    void Invalidate();         // invalidateHook, when connected
    void Redraw();             // Render, then Invalidate
    void ReleaseBackBuffer();  // releaseBackBufferHook, when connected

    std::unique_ptr<ToolRegistry> toolRegistry;  // never null
    CMapWindow* view = nullptr;  // the map view, not owned; the view stores itself here
    MapViewport viewport;
    std::string imagePath;    // empty before the first load and after a failed open
    uint64_t loadSerial = 0;  // counts successful loads: a new opening of the same path is new
    int32_t imageType = ImageTypeOther;
    CLargeImage image;
    CMapImageCorrect correction;

    // Rebuild the back buffer for the current viewport and client size, and invalidate.
    std::function<void()> renderHook;
    // Invalidate the view's whole client area without erasing it.
    std::function<void()> invalidateHook;
    // Release the back buffer (the open pipeline does before loading another image).
    std::function<void()> releaseBackBufferHook;

private:
    // SetView without the redraw; true when the view changed.
    bool ApplyView(double originNorth, double originEast, double unitsPerPixel);
};
