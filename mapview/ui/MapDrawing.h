#pragma once
// The map as the view shows it, double-buffered: the back buffer holds the background and the
// visible part of the image for the current viewport and client size, and is rebuilt when one
// of them changes or an image is loaded (Render); a paint copies it to the window (Present)
// and draws the control-point markers straight onto the window.
//
// The pictures come from the map renderer, which reads them on its own thread. When the
// newest picture does not hold the view yet, Render shows the older picture moved and scaled
// to the new view and asks for the right one; when it arrives, the view is rendered again.
// Everything the view computes from its geometry (markers, picking, measuring, the info bar)
// does not wait for it.

#include <QImage>
#include <atomic>
#include <cstdint>
#include <memory>

#include "mapview/MapRenderer.h"
#include "mapview/ViewPlan.h"

class CMapManage;
class CSurfaceWidget;
class QObject;

class CMapDrawing {
public:
    // window is the view; both must outlive this object.
    CMapDrawing(CMapManage& manager, CSurfaceWidget& window);
    ~CMapDrawing();

    // Rebuilds the back buffer and invalidates the view.
    void Render();
    // Copies the back buffer to the window with its top-left corner at client point (dx, dy);
    // what it does not cover shows the background colour.
    void Present(int dx, int dy);
    // A red square and a green cross at every mark of the map manager's control points,
    // straight onto the window.
    void DrawControlPoints();
    void DrawDetailComing(QImage& frame) const;
    // The view's paint: the empty grey view without an image; otherwise Resize to the client
    // area, Present(0, 0) and the markers.
    void Paint();
    void ReleaseBackBuffer() { backBuffer_ = QImage(); }

    const QImage& BackBuffer() const { return backBuffer_; }
    CMapRenderer& Renderer() { return renderer_; }
    // A picture for the view is being read, or has arrived and waits to be shown.
    bool PictureInFlight() const;
    // True when the back buffer shows the current view in full detail.
    bool ShowsFullDetail() const { return fullDetail_; }
    // Processes the window's events until the view is drawn in full detail, at most
    // timeoutMs milliseconds (tests, benchmarks). True when it is.
    bool WaitForPicture(int timeoutMs = 20000);

private:
    bool HasView() const;
    RasterIdentity CurrentRaster() const;
    void OnPictureReady();
    // The visible part from a picture that holds it, copied as the picture's pixels are.
    void Compose(const ViewPlan& plan, RenderedPicture& picture);
    // An older picture moved and scaled to the view.
    void DrawPreview(RenderedPicture& picture);

    CMapManage& manager_;
    CSurfaceWidget& window_;
    QImage backBuffer_;  // null before the first Render and after a release
    bool fullDetail_ = false;
    // The last request: not repeated while the same view waits for it.
    RasterIdentity requestedRaster_;
    PictureGrid requestedGrid_;
    PictureWindow requestedVisible_;
    std::atomic<bool> delivered_{false};  // a picture arrived and waits for OnPictureReady
    std::unique_ptr<QObject> receiver_;   // the renderer's deliveries reach the window through it
    CMapRenderer renderer_;               // last: its thread ends before the rest goes
};
