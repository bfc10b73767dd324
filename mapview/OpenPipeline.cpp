/*
 * Opens an image into a CMapManage without any window. OpenImageCore tears down a loaded image and
 * loads the new one. HandOverGeoReference passes the correction model's geotransform to the
 * raster. OpenImageHeadless runs both of these and then FullExtent, in that order.
 */
#include "mapview/OpenPipeline.h"

#include "mapview/MapManage.h"

bool OpenImageCore(CMapManage& manager, const std::string& path) {
    // Raster, correction and back buffer are dropped before LoadImage, so a failed load leaves no
    // part of the old image behind.
    if (manager.IsImageLoaded()) {
        manager.image.Close();
        manager.correction.Reset();
        manager.ReleaseBackBuffer();
    }
    if (!manager.LoadImage(path)) {
        manager.imagePath.clear();
        return false;
    }
    manager.toolRegistry->activeListenerKey = kToolListenerKey;
    manager.toolRegistry->toolMode = ToolNone;
    return true;
}

ScaleHandOver HandOverGeoReference(CMapManage& manager) {
    ScaleHandOver r;
    if (!manager.IsImageLoaded()) return r;
    const CMapImageCorrect& m = manager.correction;
    if (m.correctType == CorrectTypeNone) {
        r.state = ScaleState::Uncorrected;
        return r;
    }
    r.state = ScaleState::Applied;
    r.northPerPixel = m.NorthPerPixel();
    r.eastPerPixel = m.EastPerPixel();
    // The north step is negated so that rows run southwards from the north edge; the west edge is
    // the column origin.
    manager.image.SetGeoReference(m.north, m.west, -r.northPerPixel, r.eastPerPixel);
    return r;
}

bool OpenImageHeadless(CMapManage& manager, const std::string& path) {
    if (!OpenImageCore(manager, path)) return false;
    HandOverGeoReference(manager);
    manager.FullExtent();
    return true;
}
