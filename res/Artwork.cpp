/*
 * Draws every picture with QPainter into transparent premultiplied images. ToolbarStrip paints
 * each button into its own 22-pixel cell by moving the painter and clipping to the cell, and
 * ToolbarIcon draws that strip once and cuts icons from it. OpenHand is a shared outline used by
 * both the pan button and the hand cursor. The cursors are built from their images with fixed
 * hotspots.
 */
#include "res/Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
const QColor kInk(40, 40, 48);
const QColor kBlue(38, 110, 190);
const QColor kGreen(0, 160, 70);
const QColor kRed(210, 40, 40);
const QColor kYellow(240, 190, 60);

// The transparent fill leaves every pixel that is not painted see-through in the icons and
// cursors.
QImage Blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Draws a lens at (3, 3), 11 across, with a handle running to the lower right and a minus bar at y
// 8.5; plus adds the vertical bar that makes it a plus.
void Magnifier(QPainter& p, bool plus) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(220, 236, 255));
    p.drawEllipse(QRectF(3, 3, 11, 11));
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(13.5, 13.5), QPointF(19, 19));
    p.setPen(QPen(kBlue, 2));
    p.drawLine(QPointF(5.5, 8.5), QPointF(11.5, 8.5));
    if (plus) p.drawLine(QPointF(8.5, 5.5), QPointF(8.5, 11.5));
}

// simplified() merges the overlapping rounded rectangles and the thumb into one outline, so a pen
// traces only the outer contour and not the seams inside it.
QPainterPath OpenHand(double s) {
    // Palm and fingers in a 32-unit cell, scaled by s.
    QPainterPath path;
    auto finger = [&](double x, double top, double w) {
        // Each finger runs from its top down to y 20 with fully rounded ends: finger(12.5, 3, 3.5)
        // at s 1 gives x 12.5, y 3, size 3.5 x 17 and radius 1.75.
        path.addRoundedRect(QRectF(x * s, top * s, w * s, (20 - top) * s), w * s / 2, w * s / 2);
    };
    finger(8.5, 5, 3.5);
    finger(12.5, 3, 3.5);
    finger(16.5, 4, 3.5);
    finger(20.5, 7, 3.5);
    // The palm spans y 13 to 27, overlapping the finger bottoms (13 to 20), so after
    // simplification the fingers join it.
    path.addRoundedRect(QRectF(8.5 * s, 13 * s, 15.5 * s, 14 * s), 5 * s, 5 * s);
    QPainterPath thumb;
    thumb.moveTo(9 * s, 19 * s);
    thumb.lineTo(4.5 * s, 14.5 * s);
    thumb.quadTo(3 * s, 13 * s, 4.5 * s, 12 * s);
    thumb.quadTo(6 * s, 11 * s, 7.5 * s, 12.5 * s);
    thumb.lineTo(10 * s, 15 * s);
    path.addPath(thumb);
    return path.simplified();
}

// Coordinates are in a 22 x 22 cell. An index above 9 falls to the default and leaves its cell
// transparent.
void DrawButton(QPainter& p, int index) {
    switch (index) {
        case 0: {  // open: a folder
            // Half-pixel coordinates with a 1-pixel pen put the outline on pixel centres, which
            // keeps antialiased edges sharp.
            p.setPen(QPen(kInk, 1));
            p.setBrush(kYellow.darker(115));
            p.drawRect(QRectF(2.5, 5.5, 16, 12));
            p.drawRect(QRectF(2.5, 3.5, 7, 3));
            p.setBrush(kYellow);
            QPolygonF front;
            front << QPointF(5.5, 9.5) << QPointF(20.5, 9.5) << QPointF(17.5, 17.5)
                  << QPointF(2.5, 17.5);
            p.drawPolygon(front);
            break;
        }
        case 1: {  // export: tiles with an arrow
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(200, 225, 200));
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c) p.drawRect(QRectF(2.5 + c * 6, 8.5 + r * 6, 6, 6));
            p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(10, 6), QPointF(18, 6));
            p.drawLine(QPointF(18, 6), QPointF(18, 14));
            p.drawLine(QPointF(12, 12), QPointF(18, 6));
            break;
        }
        case 2:
            Magnifier(p, true);
            break;
        case 3:
            Magnifier(p, false);
            break;
        case 4: {  // full extent: a sheet with arrows to its corners
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(225, 240, 215));
            p.drawRect(QRectF(5.5, 5.5, 11, 11));
            p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
            const QPointF c[4] = {{2, 2}, {20, 2}, {2, 20}, {20, 20}};
            for (const QPointF& q : c)
                p.drawLine(QPointF(11 + (q.x() - 11) * 0.55, 11 + (q.y() - 11) * 0.55), q);
            break;
        }
        case 5: {  // pan: a hand
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(250, 226, 200));
            // At 22/30 the 32-unit hand fits the cell: the palm's right edge at 24 lands at 17.6
            // and its bottom at 27 lands at 19.8.
            p.drawPath(OpenHand(22.0 / 30.0));
            break;
        }
        case 6: {  // measure: a ruler on the diagonal
            // The translate and rotate stack on the strip's cell offset, so the ruler turns about
            // the cell's centre. resetTransform drops that offset too, but nothing is drawn
            // afterwards and the caller's restore brings it back.
            p.translate(11, 11);
            p.rotate(-45);
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(245, 215, 120));
            p.drawRect(QRectF(-10, -3.5, 20, 7));
            for (int i = -8; i <= 8; i += 2)
                p.drawLine(QPointF(i, -3.5), QPointF(i, i % 4 == 0 ? 0.5 : -1));
            p.resetTransform();
            break;
        }
        case 7: {  // pick point: crosshair with a red square
            p.setPen(QPen(kGreen, 1));
            p.drawLine(QPointF(1, 11.5), QPointF(21, 11.5));
            p.drawLine(QPointF(11.5, 1), QPointF(11.5, 21));
            p.setPen(QPen(kRed, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(8.5, 8.5, 6, 6));
            break;
        }
        case 8: {  // boundary: a frame with its corners marked
            p.setPen(QPen(kInk, 1, Qt::DashLine));
            p.setBrush(QColor(225, 235, 250));
            p.drawRect(QRectF(4.5, 4.5, 13, 13));
            p.setPen(QPen(kRed, 2));
            p.drawLine(QPointF(3, 4), QPointF(8, 4));
            p.drawLine(QPointF(4, 3), QPointF(4, 8));
            p.drawLine(QPointF(14, 18), QPointF(19, 18));
            p.drawLine(QPointF(18, 14), QPointF(18, 19));
            break;
        }
        case 9: {  // about: i in a circle
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawEllipse(QRectF(2, 2, 18, 18));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(9.5, 5, 3, 3));
            p.drawRoundedRect(QRectF(9.5, 9.5, 3, 8), 1, 1);
            break;
        }
        default:
            break;
    }
}
}  // namespace

QImage ToolbarStrip() {
    // 10 buttons of 22 pixels make a 220 x 22 strip.
    QImage strip = Blank(kToolbarButtonCount * kToolbarButtonSize, kToolbarButtonSize);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kToolbarButtonCount; ++i) {
        // save/restore keeps the pen, brush, transform and clip of one button from reaching the
        // next. The clip cuts strokes that overrun the cell, such as the pick-point lines running
        // to 21.
        p.save();
        p.translate(i * kToolbarButtonSize, 0);
        p.setClipRect(0, 0, kToolbarButtonSize, kToolbarButtonSize);
        DrawButton(p, i);
        p.restore();
    }
    return strip;
}

QIcon ToolbarIcon(int index) {
    // The function-local static draws the strip on the first call only. An index outside 0..9 asks
    // for pixels beyond the strip, which QImage::copy fills with zeros, that is, transparent.
    static const QImage strip = ToolbarStrip();
    return QIcon(QPixmap::fromImage(
        strip.copy(index * kToolbarButtonSize, 0, kToolbarButtonSize, kToolbarButtonSize)));
}

QImage ApplicationIconImage(int size) {
    QImage img = Blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing is done in 32 units and scaled, so at size 16 every coordinate is halved.
    p.scale(size / 32.0, size / 32.0);
    // A map sheet with a grid, a river and a red control point.
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(226, 240, 214));
    p.drawRoundedRect(QRectF(3, 3, 26, 26), 3, 3);
    p.setPen(QPen(QColor(150, 170, 150), 1));
    // Grid lines are drawn at 10, 17 and 24 in both directions.
    for (int g = 10; g < 29; g += 7) {
        p.drawLine(QPointF(g, 4), QPointF(g, 28));
        p.drawLine(QPointF(4, g), QPointF(28, g));
    }
    p.setPen(QPen(kBlue, 2.5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath river(QPointF(4, 22));
    river.cubicTo(QPointF(12, 14), QPointF(18, 28), QPointF(28, 12));
    p.setBrush(Qt::NoBrush);
    p.drawPath(river);
    p.setPen(QPen(kRed, 2));
    p.drawRect(QRectF(17, 6, 6, 6));
    p.end();
    return img;
}

QIcon ApplicationIcon() {
    QIcon icon;
    // Each of the four sizes is drawn separately rather than scaled from one image; QIcon picks
    // the nearest size when asked.
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(ApplicationIconImage(size)));
    return icon;
}

// Without antialiasing, the integer coordinates give crisp 1-pixel lines at 16 x 16.
QIcon OutputPaneIcon() {
    QImage img = Blank(16, 16);
    QPainter p(&img);
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 11);
    p.fillRect(2, 3, 12, 3, QColor(190, 210, 235));
    // Row lines are drawn at y 6, 9 and 12, under the tinted header band.
    for (int y = 6; y < 13; y += 3) p.drawLine(2, y, 13, y);
    p.drawLine(6, 3, 6, 12);
    p.end();
    return QIcon(QPixmap::fromImage(img));
}

QImage HandCursorImage() {
    QImage img = Blank(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    // At scale 1.0 the hand uses its 32-unit cell one to one, so it fills the cursor image.
    p.drawPath(OpenHand(1.0));
    return img;
}

QImage PickCursorImage() {
    QImage img = Blank(32, 32);
    QPainter p(&img);
    p.setPen(QColor(0, 255, 0));
    p.drawLine(0, 16, 31, 16);
    p.drawLine(15, 0, 15, 31);
    p.setPen(QColor(255, 0, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(12, 13, 6, 6);  // columns 12..18 and rows 13..19: 7 x 7 around (15, 16)
    return img;
}

// The hotspot (16, 14) lies inside the outline at the top of the palm, between the fingers.
QCursor HandCursor() { return QCursor(QPixmap::fromImage(HandCursorImage()), 16, 14); }
QCursor PickCursor() { return QCursor(QPixmap::fromImage(PickCursorImage()), 0, 0); }
