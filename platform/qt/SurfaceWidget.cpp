/*
 * Keeps a memory surface the size of the client area and shows it on screen. Invalidate only sets
 * a flag and schedules a Qt update. RunPendingPaint runs OnPaint lazily, just before anything uses
 * the surface: DrawOnWindow, Surface and paintEvent all call it first. paintEvent then copies the
 * damaged rectangle from the surface to the screen.
 */
#include "platform/qt/SurfaceWidget.h"

#include <QPaintEvent>
#include <QPainter>

CSurfaceWidget::CSurfaceWidget(QWidget* parent) : QWidget(parent) {
    // Every pixel comes from the surface: Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CSurfaceWidget::Invalidate() {
    paintPending_ = true;
    update();
}

CDrawContext CSurfaceWidget::DrawOnWindow() {
    RunPendingPaint();
    if (surface_.size() != size()) surface_ = MakeMemorySurface(width(), height());
    return CDrawContext(surface_, [this] { update(); });
}

const QImage& CSurfaceWidget::Surface() {
    RunPendingPaint();
    return surface_;
}

void CSurfaceWidget::RunPendingPaint() {
    if (!paintPending_ || inPaint_) return;
    // The flag is cleared before OnPaint runs, so an Invalidate made inside OnPaint stays pending
    // for the next reader. inPaint_ stops OnPaint's own DrawOnWindow call from running the handler
    // again.
    paintPending_ = false;
    inPaint_ = true;
    OnPaint();
    inPaint_ = false;
}

void CSurfaceWidget::paintEvent(QPaintEvent* event) {
    RunPendingPaint();
    QPainter painter(this);
    if (surface_.isNull()) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    painter.drawImage(event->rect(), surface_, event->rect());
}

void CSurfaceWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    surface_ = MakeMemorySurface(width(), height());
    if (!surface_.isNull()) surface_.fill(Qt::black);
    Invalidate();
}
