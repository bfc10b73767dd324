/*
 * Implements the drawing context on a QPainter over a QImage. The constructor sets up the
 * defaults, each drawing call returns early when there is no active painter, and calls that need a
 * specific composition mode set it and then restore the current one, so that the NOT-XOR pen
 * covers only lines and rectangles. The destructor ends the painter before running the end
 * callback.
 */
#include "platform/qt/DrawContext.h"

#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>

QImage MakeMemorySurface(int w, int h) {
    // A non-positive size gives a null image, which a context treats as invalid.
    if (w <= 0 || h <= 0) return QImage();
    return QImage(w, h, QImage::Format_RGB32);  // null when the pixels cannot be allocated
}

QFont CellHeightFont(int cellHeight) {
    QFont font;
    // Shrinks the pixel size from cellHeight until the line height fits, stopping at size 2 even
    // if that still does not fit. A cellHeight of 1 or less returns the default font untouched.
    for (int size = cellHeight; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight) break;
    }
    return font;
}

CDrawContext::CDrawContext(QImage& target, std::function<void()> onEnd)
    : target_(&target), onEnd_(std::move(onEnd)) {
    // With a null target the painter stays null, so IsValid is false and every drawing call does
    // nothing.
    if (target.isNull()) return;
    painter_ = std::make_unique<QPainter>(&target);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_->setBackgroundMode(Qt::OpaqueMode);
    painter_->setPen(QPen(Qt::black, 0));
    painter_->setBrush(Qt::white);
}

CDrawContext::CDrawContext(CDrawContext&& o) noexcept
    : target_(o.target_),
      painter_(std::move(o.painter_)),
      onEnd_(std::move(o.onEnd_)),
      current_(o.current_) {
    // The moved-from context gets a null painter and no callback, so only the new one ends the
    // painter and runs onEnd, and it does so once.
    o.onEnd_ = nullptr;
}

CDrawContext::~CDrawContext() {
    // The painter is ended first, so the pixels are complete when onEnd asks for a screen update.
    if (painter_) painter_->end();
    painter_.reset();
    if (onEnd_) onEnd_();
}

void CDrawContext::FillRect(const QRect& rect, const QColor& colour) {
    if (!IsValid()) return;
    const QPainter::CompositionMode mode = painter_->compositionMode();
    // SourceOver makes fills ignore the NOT-XOR mode.
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->fillRect(rect, colour);
    painter_->setCompositionMode(mode);
}

void CDrawContext::SetPen(PenStyle style, int width, const QColor& colour) {
    if (!IsValid()) return;
    // Width 1 is the cosmetic one-pixel pen.
    QPen pen(colour, width <= 1 ? 0 : width, style == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
    painter_->setPen(pen);
}

void CDrawContext::SetHollowBrush() {
    if (IsValid()) painter_->setBrush(Qt::NoBrush);
}

void CDrawContext::SetNotXorPen(bool on) {
    if (!IsValid()) return;
    painter_->setCompositionMode(on ? QPainter::RasterOp_NotSourceXorDestination
                                    : QPainter::CompositionMode_SourceOver);
}

void CDrawContext::SetTransparentBackground() {
    if (IsValid()) painter_->setBackgroundMode(Qt::TransparentMode);
}

// Only records the position; nothing is drawn.
void CDrawContext::MoveTo(int x, int y) { current_ = QPoint(x, y); }

void CDrawContext::LineTo(int x, int y) {
    const QPoint from = current_;
    current_ = QPoint(x, y);
    if (!IsValid()) return;
    // For example, from (0,0) to (4,2): steps is 4 and t is 0.75, so last is (3,2) after rounding
    // 3 and 1.5 away from zero, and the line stops one step short of (4,2).
    const int dx = x - from.x(), dy = y - from.y();
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0) return;
    // The last pixel before the end along the major axis; the painter draws both ends.
    const double t = static_cast<double>(steps - 1) / steps;
    const QPoint last(from.x() + static_cast<int>(dx * t + (dx < 0 ? -0.5 : 0.5)),
                      from.y() + static_cast<int>(dy * t + (dy < 0 ? -0.5 : 0.5)));
    painter_->drawLine(from, last);
}

void CDrawContext::Rectangle(int left, int top, int right, int bottom) {
    if (!IsValid()) return;
    const int l = std::min(left, right), r = std::max(left, right);
    const int t = std::min(top, bottom), b = std::max(top, bottom);
    // Swapped corners are normalised first, so (14,12,10,10) draws the same as (10,10,14,12),
    // which gives QRect(10,10,3,1), covering columns 10..13 and rows 10..11.
    if (l == r || t == b) return;  // an empty rectangle draws nothing
    // The painter's outline of QRect(x, y, w, h) spans w + 1 columns and h + 1 rows.
    painter_->drawRect(QRect(l, t, r - l - 1, b - t - 1));
}

void CDrawContext::DrawTextInBox(const QString& text, const QRect& box, const QFont& font,
                                 const QColor& colour) {
    if (!IsValid()) return;
    // save and restore return the caller's pen, font and composition mode after the text.
    painter_->save();
    painter_->setFont(font);
    painter_->setPen(colour);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    painter_->restore();
}

void CDrawContext::BlockCopy(int x, int y, int w, int h, const QImage& source, int sx, int sy) {
    if (!IsValid() || source.isNull() || w <= 0 || h <= 0) return;
    const QPainter::CompositionMode mode = painter_->compositionMode();
    // Source mode replaces the destination pixels outright instead of combining them with the
    // current pen mode.
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    painter_->drawImage(QPoint(x, y), source, QRect(sx, sy, w, h));
    painter_->setCompositionMode(mode);
}

void CDrawContext::StretchCopy(int x, int y, int w, int h, const QImage& source, int sx, int sy,
                               int sw, int sh) {
    if (!IsValid() || source.isNull() || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    const QPainter::CompositionMode mode = painter_->compositionMode();
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    // SmoothPixmapTransform is off from the constructor, so the scaled copy does not blend pixels.
    painter_->drawImage(QRect(x, y, w, h), source, QRect(sx, sy, sw, sh));
    painter_->setCompositionMode(mode);
}
