#pragma once
// The map as the view shows it, double-buffered: the back buffer holds the background and the
// visible part of the image for the current viewport and client size, and is rebuilt only
// when one of them changes or an image is loaded (Render); a paint copies it to the window
// (Present) and draws the control-point markers straight onto the window.

#include <QImage>

class CMapManage;
class CSurfaceWidget;
struct DisplayTarget;

// A 32-bit surface as the raster's display picture draws into it.
DisplayTarget DisplayTargetOf(QImage& surface);

class CMapDrawing {
public:
    // window is the view; both must outlive this object.
    CMapDrawing(CMapManage& manager, CSurfaceWidget& window);

    // Rebuilds the back buffer and invalidates the view.
    void Render();
    // Copies the back buffer to the window with its top-left corner at client point (dx, dy);
    // what it does not cover shows the background colour.
    void Present(int dx, int dy);
    // A red square and a green cross for every point of the correction model, straight onto
    // the window, when the model is tied by control points or by its boundary.
    void DrawControlPoints();
    // The view's paint: the empty grey view without an image; otherwise Resize to the client
    // area, Present(0, 0) and the markers.
    void Paint();
    void ReleaseBackBuffer() { backBuffer_ = QImage(); }

    const QImage& BackBuffer() const { return backBuffer_; }

private:
    bool HasView() const;

    CMapManage& manager_;
    CSurfaceWidget& window_;
    QImage backBuffer_;  // null before the first Render and after a release
};
