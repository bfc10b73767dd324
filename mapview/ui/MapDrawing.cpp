/*
 * Draws the map view with Qt. Render builds a back buffer for the current ViewPlan from the
 * renderer's latest picture; if that picture does not serve the view, it draws a scaled preview
 * and asks the renderer once for the needed window. The renderer's callback sets delivered_ and
 * queues OnPictureReady, which renders again while only a preview shows. Present copies the back
 * buffer, shifted by an optional offset, into the window, and Paint resizes the viewport before
 * presenting and drawing control point markers.
 */
#include "mapview/ui/MapDrawing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QObject>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "mapview/MapManage.h"
#include "mapview/ViewCache.h"
#include "platform/TextTable.h"
#include "platform/Texts.h"
#include "platform/qt/SurfaceWidget.h"

namespace {
const QColor kImageGrey(128, 128, 128);
const QColor kMarkerSquare(255, 0, 0);
const QColor kMarkerCross(0, 255, 0);

// Unpacks the 0x00BBGGRR layout that MakeRgb builds.
QColor FromColourRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QRect ToQRect(const ClientRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// The picture's pixels as an image, without a copy; valid while the picture lives.
QImage ImageOf(RenderedPicture& p) {
    if (p.pixels.empty()) return QImage();
    // Four bytes per pixel, so the stride is width * 4.
    return QImage(reinterpret_cast<const uchar*>(p.pixels.data()), p.window.width, p.window.height,
                  static_cast<qsizetype>(p.window.width) * 4, QImage::Format_RGB32);
}

bool SameWindow(const PictureWindow& a, const PictureWindow& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
}  // namespace

CMapDrawing::CMapDrawing(CMapManage& manager, CSurfaceWidget& window)
    : manager_(manager), window_(window), receiver_(std::make_unique<QObject>()) {
    QObject* receiver = receiver_.get();
    // Scanned sheets (a large JPEG has no cheap windows) and large rasters get a copy in the
    // user's cache folder that serves every scale quickly.
    renderer_.buildViewCache = true;
    renderer_.viewCacheFolder = ViewCacheFolder();
    renderer_.viewCacheCap = ViewCacheCap();
    renderer_.onPictureReady = [this, receiver] {
        // Set before the queued call, so PictureInFlight stays true between the renderer going
        // idle and OnPictureReady running.
        delivered_.store(true);
        QMetaObject::invokeMethod(
            receiver, [this] { OnPictureReady(); }, Qt::QueuedConnection);
    };
}

CMapDrawing::~CMapDrawing() = default;

bool CMapDrawing::HasView() const { return manager_.view != nullptr; }

RasterIdentity CMapDrawing::CurrentRaster() const {
    const CLargeImage& img = manager_.image;
    return RasterIdentity{img.filePath, img.width, img.height, img.bandCount, manager_.loadSerial};
}

bool CMapDrawing::PictureInFlight() const { return renderer_.Busy() || delivered_.load(); }

void CMapDrawing::OnPictureReady() {
    delivered_.store(false);
    // Once fullDetail_ is true, the shown view is already complete and needs no new render.
    if (!fullDetail_ && manager_.IsImageLoaded()) Render();
}

bool CMapDrawing::WaitForPicture(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (PictureInFlight() && timer.elapsed() < timeoutMs) {
        // Pumps events so the queued OnPictureReady can run; the 1 ms sleep while the renderer is
        // busy keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (renderer_.Busy()) QThread::msleep(1);
    }
    // Runs any call queued in the last moments; the result says whether the latest Render got full
    // detail.
    QCoreApplication::processEvents();
    return fullDetail_;
}

void CMapDrawing::Render() {
    if (!HasView()) return;
    const MapViewport& vp = manager_.viewport;
    const ClientRect& rc = vp.clientRect;
    backBuffer_ = MakeMemorySurface(rc.Width(), rc.Height());
    if (!backBuffer_.isNull()) backBuffer_.fill(FromColourRef(vp.backgroundColour));
    // Set before planning, so background-only plans count as full detail.
    fullDetail_ = true;
    const ViewPlan plan = manager_.PlanCurrentView();
    // An empty or inverted boundary: only the background, and the view is not invalidated.
    if (plan.kind == ViewPlan::Kind::NoExtent) return;
    if (plan.kind == ViewPlan::Kind::Image && !backBuffer_.isNull()) {
        const RasterIdentity raster = CurrentRaster();
        const PictureWindow visible = plan.VisibleInGrid();
        std::shared_ptr<RenderedPicture> picture = renderer_.Latest();
        if (picture && picture->Serves(raster, plan.grid, visible)) {
            Compose(plan, *picture);
        } else {
            fullDetail_ = false;
            if (picture && picture->raster == raster) DrawPreview(*picture);
            // Skips repeating a request for the same raster, grid and window when Render runs
            // again before the picture arrives.
            const bool asked =
                requestedRaster_ == raster && requestedGrid_.width == plan.grid.width &&
                requestedGrid_.height == plan.grid.height && SameWindow(requestedVisible_, visible);
            if (!asked) {
                requestedRaster_ = raster;
                requestedGrid_ = plan.grid;
                requestedVisible_ = visible;
                renderer_.Request(raster, plan.scale, plan.grid, visible);
            }
        }
    }
    window_.Invalidate();
}

void CMapDrawing::Compose(const ViewPlan& plan, RenderedPicture& picture) {
    const PictureWindow& v = plan.visible;
    QImage part = MakeMemorySurface(v.width, v.height);
    if (part.isNull()) return;
    // The part may reach past the grid; whatever the picture does not cover stays grey. Example:
    // visible x = -20 puts the picture's column 0 at column 20 of the part.
    part.fill(kImageGrey);
    {
        // The picture's window sits at (window.x - v.x, window.y - v.y) of the part.
        CDrawContext dc(part);
        dc.BlockCopy(picture.window.x - v.x, picture.window.y - v.y, picture.window.width,
                     picture.window.height, ImageOf(picture), 0, 0);
    }
    CDrawContext dc(backBuffer_);
    const ScreenPoint p = plan.topLeft;
    if (!plan.stretch)
        dc.BlockCopy(p.x, p.y, plan.destWidth, plan.destHeight, part, 0, 0);
    else
        dc.StretchCopy(p.x, p.y, plan.destWidth, plan.destHeight, part, 0, 0, v.width, v.height);
}

void CMapDrawing::DrawPreview(RenderedPicture& picture) {
    const MapViewport& vp = manager_.viewport;
    const SurveyRect r = manager_.PictureSurveyRect(picture.grid, picture.window);
    const double s = vp.unitsPerPixel;
    // The same mapping as SurveyToScreen, kept unrounded so the preview scales smoothly.
    const double left = (r.west - vp.originEast) / s + vp.clientRect.left;
    const double right = (r.east - vp.originEast) / s + vp.clientRect.left;
    const double top = vp.clientRect.bottom - (r.north - vp.originNorth) / s;
    const double bottom = vp.clientRect.bottom - (r.south - vp.originNorth) / s;
    // Keep the painter's numbers in a range it handles: far-off parts are not drawn anyway.
    const double limit = 1.0e7;
    if (!(std::fabs(left) < limit && std::fabs(right) < limit && std::fabs(top) < limit &&
          std::fabs(bottom) < limit)) {
        // Zoomed so far in that the picture's pixels are huge: draw just the part on screen.
        const double sx = picture.window.width / (right - left);
        const double sy = picture.window.height / (bottom - top);
        const QRectF screen(0, 0, vp.clientRect.Width(), vp.clientRect.Height());
        const QRectF shown = screen.intersected(QRectF(QPointF(left, top), QPointF(right, bottom)));
        if (shown.isEmpty()) return;
        const QRectF source((shown.left() - left) * sx, (shown.top() - top) * sy,
                            shown.width() * sx, shown.height() * sy);
        QPainter painter(&backBuffer_);
        painter.drawImage(shown, ImageOf(picture), source);
        return;
    }
    QPainter painter(&backBuffer_);
    painter.drawImage(QRectF(QPointF(left, top), QPointF(right, bottom)), ImageOf(picture));
}

void CMapDrawing::Present(int dx, int dy) {
    if (!HasView()) return;
    QImage frame = MakeMemorySurface(window_.width(), window_.height());
    if (frame.isNull()) return;
    // Black fills the widget outside the client rectangle; the client rectangle gets the
    // background colour, so pixels uncovered by a shifted back buffer show background.
    frame.fill(Qt::black);
    {
        CDrawContext dc(frame);
        dc.FillRect(ToQRect(manager_.viewport.clientRect),
                    FromColourRef(manager_.viewport.backgroundColour));
        if (!backBuffer_.isNull()) {
            const ClientRect& rc = manager_.viewport.clientRect;
            dc.BlockCopy(dx, dy, rc.Width(), rc.Height(), backBuffer_, 0, 0);
        }
    }
    // The note shows only on an unshifted frame.
    if (!fullDetail_ && dx == 0 && dy == 0) DrawDetailComing(frame);
    CDrawContext window = window_.DrawOnWindow();
    window.BlockCopy(0, 0, frame.width(), frame.height(), frame, 0, 0);
}

void CMapDrawing::DrawDetailComing(QImage& frame) const {
    // A quiet note in the lower right corner: what is shown is a preview, more is on its way.
    const ClientRect& rc = manager_.viewport.clientRect;
    QPainter painter(&frame);
    QFont font = painter.font();
    font.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.85));
    painter.setFont(font);
    const QString text = QString::fromUtf8(Tr(txt::kViewDetailComing));
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text) + 8, h = fm.height() + 4;
    const QRect box(rc.right - w - 4, rc.bottom - h - 4, w, h);
    // Skips the note when the client area is too small to hold the box.
    if (box.left() < rc.left || box.top() < rc.top) return;
    painter.fillRect(box, QColor(255, 255, 255, 160));
    painter.setPen(QColor(70, 70, 70));
    painter.drawText(box, Qt::AlignCenter, text);
}

void CMapDrawing::DrawControlPoints() {
    const std::vector<ScreenPoint> marks = manager_.ControlPointMarks();
    if (marks.empty() || !HasView()) return;
    CDrawContext dc = window_.DrawOnWindow();
    for (const ScreenPoint& p : marks) {
        const int x = p.x, y = p.y;
        // A red square 3 px each way from the point, then a green cross reaching about 16 px each
        // way, drawn straight on the window after Present.
        dc.SetPen(PenStyle::Solid, 1, kMarkerSquare);
        dc.MoveTo(x - 3, y - 3);
        dc.LineTo(x + 3, y - 3);
        dc.LineTo(x + 3, y + 3);
        dc.LineTo(x - 3, y + 3);
        dc.LineTo(x - 3, y - 3);
        dc.SetPen(PenStyle::Solid, 1, kMarkerCross);
        dc.MoveTo(x, y - 16);
        dc.LineTo(x, y + 15);
        dc.MoveTo(x - 15, y);
        dc.LineTo(x + 16, y);
    }
}

void CMapDrawing::Paint() {
    if (!manager_.IsImageLoaded()) {
        // The image is gone: its handle and pictures go too.
        if (!requestedRaster_.path.empty()) {
            renderer_.Forget();
            requestedRaster_ = RasterIdentity{};
        }
        CDrawContext dc = window_.DrawOnWindow();
        dc.SetPen(PenStyle::Solid, 1, Qt::black);
        dc.Painter().setBrush(kImageGrey);
        const QRect r = window_.ClientArea();
        // QRect's right() and bottom() are the last pixels, so + 1 gives the exclusive edge.
        dc.Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
        return;
    }
    const QRect r = window_.ClientArea();
    manager_.Resize(ClientRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    Present(0, 0);
    DrawControlPoints();
}
