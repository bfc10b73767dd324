#pragma once
// The window-free steps of opening an image and of handing the georeferencing to the raster,
// shared by the desktop, the compute job and tessaril-cli.

#include <string>

class CMapManage;

// The headless part of the main frame's OpenImage: closes the raster, resets the correction
// model and releases the back buffer when an image is loaded; LoadImage; on failure empties
// imagePath (no image counts as loaded afterwards) and returns false; on success selects the
// listener key 10 and ToolNone and returns true. The desktop then writes the info bar, reloads
// the control-point pane, sets the title, hands over the georeferencing and shows the full
// extent.
bool OpenImageCore(CMapManage& manager, const std::string& path);

enum class ScaleState {
    NoImage,      // nothing happened
    Uncorrected,  // correctType 0: the scale pane shows its empty text, nothing else happens
    Applied,      // the raster received the model's geotransform
};

struct ScaleHandOver {
    ScaleState state = ScaleState::NoImage;
    double northPerPixel = 0;  // (north - south) / pixelHeight, 0 when pixelHeight is 0
    double eastPerPixel = 0;   // (east - west) / pixelWidth, 0 when pixelWidth is 0
};

// What the scale pane's refresh does besides its text: with an image loaded and a correction,
// hands the raster the geotransform {west, eastPerPixel, 0, north, 0, -northPerPixel}. The
// desktop formats the pane from the result.
ScaleHandOver HandOverGeoReference(CMapManage& manager);

// Every step of the open pipeline that needs no window: OpenImageCore, HandOverGeoReference,
// FullExtent. For headless callers (tessaril-cli, the headless compute sequence).
bool OpenImageHeadless(CMapManage& manager, const std::string& path);
