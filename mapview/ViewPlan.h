#pragma once
// What a view of the map needs from the raster: the scale of the display picture, the part of
// it that is visible, and where and at what size that part lands on the screen. The image is
// placed by the correction model's boundary, north up: the raster's pixel grid stretched over
// west..east and south..north. The picture is built at the smaller of the two axis scales and
// stretched along the other.

#include <cstdint>

#include "mapview/Viewport.h"
#include "raster/DisplayPictureWindow.h"

class CMapImageCorrect;

struct ViewPlan {
    enum class Kind {
        Background,  // the client area does not meet the image: background only
        NoExtent,    // the boundary has no extent: background only, and no invalidation
        Image,       // part of the image is visible
    };
    Kind kind = Kind::Background;
    double scale = 0;       // picture pixels per raster pixel, min(kx, ky)
    double kx = 0;          // screen pixels per raster pixel across
    double ky = 0;          // and down
    PictureGrid grid;       // the whole-raster picture at scale
    PictureWindow visible;  // the visible part in picture pixels; may reach past the grid
    ScreenPoint topLeft;    // screen position of the visible part's top-left corner
    // Size of the visible part on the screen. Without stretch the part is copied pixel for
    // pixel into destWidth x destHeight (what lies beyond the picture stays background);
    // with stretch the visible part is scaled to it.
    int32_t destWidth = 0;
    int32_t destHeight = 0;
    bool stretch = false;

    // The visible part clipped to the grid.
    PictureWindow VisibleInGrid() const;
};

// The picture pixels [x0, x1) x [y0, y1) clipped to grid; empty when nothing is left.
PictureWindow ClipToGrid(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const PictureGrid& grid);

// The plan of viewport over an image of rasterWidth x rasterHeight pixels placed by model.
ViewPlan PlanView(const MapViewport& viewport, const CMapImageCorrect& model, int32_t rasterWidth,
                  int32_t rasterHeight);

// Survey rectangle covered by picture pixels [x0, x1) x [y0, y1) of grid under model's
// boundary (x north of the top edge, y east of the left edge in `topLeft`; likewise for
// bottomRight). Used to place an older picture on a newer view.
struct SurveyRect {
    double west = 0, north = 0, east = 0, south = 0;
};
SurveyRect PictureSurveyRect(const PictureGrid& grid, const PictureWindow& window,
                             const CMapImageCorrect& model);

// The scale (survey units per screen pixel) at which one screen pixel shows one image pixel:
// the picture is built at scale 1 and the finer axis is not stretched. 0 without extent.
double OneToOneUnitsPerPixel(const CMapImageCorrect& model);
