#include "res/ClockGlyphs.h"

#include <QPainter>
#include <QPolygonF>

namespace {
const QColor kLit(200, 30, 30);

// Segments a to g of a seven-segment digit, as bits 0 to 6.
constexpr unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                         0x6D, 0x7D, 0x07, 0x7F, 0x6F};

QImage Blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A segment with pointed ends between two points, t thick.
QPolygonF Segment(QPointF from, QPointF to, double t) {
    const bool across = from.y() == to.y();
    const double h = t / 2;
    if (across)
        return QPolygonF({{from.x(), from.y()},
                          {from.x() + h, from.y() - h},
                          {to.x() - h, to.y() - h},
                          {to.x(), to.y()},
                          {to.x() - h, to.y() + h},
                          {from.x() + h, from.y() + h}});
    return QPolygonF({{from.x(), from.y()},
                      {from.x() + h, from.y() + h},
                      {to.x() + h, to.y() - h},
                      {to.x(), to.y()},
                      {to.x() - h, to.y() - h},
                      {from.x() - h, from.y() + h}});
}

QImage Digit(int d) {
    QImage img = Blank(kClockDigitWidth, kClockDigitHeight);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The digit leans a little, as on a real display: x shifts by 0.12 per pixel upwards.
    p.setTransform(QTransform(1, 0, -0.12, 1, 2.5, 0));
    const double l = 4, r = 20, top = 2.5, mid = 15, bottom = 27.5, t = 3.6, gap = 0.8;
    const QPolygonF segments[7] = {
        Segment({l + gap, top}, {r - gap, top}, t),        // a: top
        Segment({r, top + gap}, {r, mid - gap}, t),        // b: top right
        Segment({r, mid + gap}, {r, bottom - gap}, t),     // c: bottom right
        Segment({l + gap, bottom}, {r - gap, bottom}, t),  // d: bottom
        Segment({l, mid + gap}, {l, bottom - gap}, t),     // e: bottom left
        Segment({l, top + gap}, {l, mid - gap}, t),        // f: top left
        Segment({l + gap, mid}, {r - gap, mid}, t),        // g: middle
    };
    for (int s = 0; s < 7; ++s) {
        const bool lit = (kSegments[d] >> s) & 1;
        // Unlit segments show faintly, so the clock keeps its shape.
        p.setBrush(lit ? kLit : QColor(kLit.red(), kLit.green(), kLit.blue(), 28));
        p.drawPolygon(segments[s]);
    }
    return img;
}

QImage Separator() {
    QImage img = Blank(kClockSeparatorWidth, kClockSeparatorHeight);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kLit);
    p.drawEllipse(QRectF(2.5, 4, 4, 4));
    p.drawEllipse(QRectF(1.5, 14, 4, 4));
    return img;
}
}  // namespace

QImage ClockGlyph(int id) {
    if (id >= kClockDigitFirstId && id < kClockDigitFirstId + 10)
        return Digit(id - kClockDigitFirstId);
    if (id == kClockSeparatorId) return Separator();
    return QImage();
}
