#include "mapview/ui/MapDrawing.h"

#include <algorithm>
#include <cmath>

#include "mapview/MapManage.h"
#include "platform/LenientNumber.h"
#include "platform/qt/SurfaceWidget.h"
#include "raster/DisplayPicture.h"

namespace {
const QColor kImageGrey(128, 128, 128);
const QColor kMarkerSquare(255, 0, 0);
const QColor kMarkerCross(0, 255, 0);

QColor FromColourRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QRect ToQRect(const ClientRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

int32_t Round(double v) { return TruncToInt32(v + 0.5); }
}  // namespace

DisplayTarget DisplayTargetOf(QImage& surface) {
    DisplayTarget t;
    if (surface.isNull() || surface.format() != QImage::Format_RGB32) return t;
    t.pixels = reinterpret_cast<uint32_t*>(surface.bits());
    t.width = surface.width();
    t.height = surface.height();
    t.bytesPerLine = surface.bytesPerLine();
    return t;
}

CMapDrawing::CMapDrawing(CMapManage& manager, CSurfaceWidget& window)
    : manager_(manager), window_(window) {}

bool CMapDrawing::HasView() const { return manager_.view != nullptr; }

void CMapDrawing::Render() {
    if (!HasView()) return;
    const MapViewport& vp = manager_.viewport;
    const ClientRect& rc = vp.clientRect;
    backBuffer_ = MakeMemorySurface(rc.Width(), rc.Height());
    if (!backBuffer_.isNull()) backBuffer_.fill(FromColourRef(vp.backgroundColour));

    const CMapImageCorrect& m = manager_.correction;
    const double S = vp.unitsPerPixel, N0 = vp.originNorth, E0 = vp.originEast;
    // Survey positions of the client edges.
    const double Nt = rc.Height() * S + N0, Nb = N0, El = E0, Er = rc.Width() * S + E0;
    const bool meetsImage = !(Nt < m.south || Nb > m.north || Er < m.west || El > m.east);
    if (meetsImage && !backBuffer_.isNull()) {
        const double ph = m.NorthPerPixel(), pw = m.EastPerPixel();
        // An empty or inverted boundary: only the background, and the view is not invalidated.
        if (ph < 0.000001 || pw < 0.000001) return;
        const double ky = ph / S, kx = pw / S;  // screen pixels per image pixel
        // The visible part of the image, in survey coordinates and on the screen.
        const double Wc = std::max(El, m.west), Ec = std::min(Er, m.east);
        const double Nc = std::min(Nt, m.north), Sc = std::max(Nb, m.south);
        const ScreenPoint p1 = manager_.SurveyToScreen(Nc, Wc);
        const ScreenPoint p2 = manager_.SurveyToScreen(Sc, Ec);
        // The same part in pixels of the display picture, which is built at the smaller of
        // the two scales and stretched along the other axis.
        const double k = std::min(kx, ky);
        const int32_t w = Round((Ec - Wc) * k / pw), h = Round((Nc - Sc) * k / ph);
        int32_t xs = Round((Wc - m.west) * m.pixelWidth * kx / (m.east - m.west));
        int32_t ys = Round((m.north - Nc) * m.pixelHeight * ky / (m.north - m.south));
        if (ky - kx > 0.0001)
            ys = Round(ys * kx / ky);
        else
            xs = Round(xs * ky / kx);

        QImage part = MakeMemorySurface(w, h);
        if (!part.isNull()) {
            part.fill(kImageGrey);
            manager_.image.DrawDisplay(DisplayTargetOf(part), xs, ys, DisplayArea{0, 0, w, h}, k);
            CDrawContext dc(backBuffer_);
            if (std::fabs(std::fabs(ph) - std::fabs(pw)) < 0.0001)
                dc.BlockCopy(p1.x, p1.y, p2.x - p1.x, p2.y - p1.y, part, 0, 0);
            else if (ky - kx < 0.0001)
                dc.StretchCopy(p1.x, p1.y, Round(w * kx / ky), h, part, 0, 0, w, h);
            else
                dc.StretchCopy(p1.x, p1.y, w, Round(h * ky / kx), part, 0, 0, w, h);
        }
    }
    window_.Invalidate();
}

void CMapDrawing::Present(int dx, int dy) {
    if (!HasView()) return;
    QImage frame = MakeMemorySurface(window_.width(), window_.height());
    if (frame.isNull()) return;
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
    CDrawContext window = window_.DrawOnWindow();
    window.BlockCopy(0, 0, frame.width(), frame.height(), frame, 0, 0);
}

void CMapDrawing::DrawControlPoints() {
    const CMapImageCorrect& m = manager_.correction;
    if (m.correctType != CorrectTypeControlPoint && m.correctType != CorrectTypeBoundary) return;
    if (!HasView()) return;
    CDrawContext dc = window_.DrawOnWindow();
    for (const ImageCorrectPoint& pt : m.points) {
        const Coordinate s = m.PixelToSurvey(pt.pixelX, pt.pixelY);
        const ScreenPoint p = manager_.SurveyToScreen(s.x, s.y);
        const int x = p.x, y = p.y;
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
        CDrawContext dc = window_.DrawOnWindow();
        dc.SetPen(PenStyle::Solid, 1, Qt::black);
        dc.Painter().setBrush(kImageGrey);
        const QRect r = window_.ClientArea();
        dc.Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
        return;
    }
    const QRect r = window_.ClientArea();
    manager_.Resize(ClientRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    Present(0, 0);
    DrawControlPoints();
}
