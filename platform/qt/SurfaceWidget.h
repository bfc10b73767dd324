#pragma once
// A window with its own window surface: a 32-bit image of the client size that the screen
// shows. Drawing "straight onto the window" goes into the surface and lasts until the next
// paint; Invalidate() makes the paint handler run into the surface before anything else
// draws there or the screen next shows it, as a repaint without erasing would.

#include <QImage>
#include <QRect>
#include <QWidget>

#include "platform/qt/DrawContext.h"

class CSurfaceWidget : public QWidget {
    Q_OBJECT
public:
    explicit CSurfaceWidget(QWidget* parent = nullptr);

    // The client area in client pixels; left and top are 0.
    QRect ClientArea() const { return QRect(0, 0, width(), height()); }
    // Marks the whole client area for the paint handler.
    void Invalidate();
    bool PaintPending() const { return paintPending_; }
    // A context for drawing straight onto the window; the screen follows when it ends.
    CDrawContext DrawOnWindow();
    // The surface as the screen will show it (a pending paint is run first).
    const QImage& Surface();

protected:
    // The paint handler: draws the client area into the surface through DrawOnWindow().
    virtual void OnPaint() = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RunPendingPaint();

    QImage surface_;
    bool paintPending_ = true;
    bool inPaint_ = false;
};
