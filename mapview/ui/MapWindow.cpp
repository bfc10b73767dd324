/*
 * Hooks the map window into the map manager and turns key presses into zoom and pan. The
 * constructor registers the window as the manager's view and installs hooks that render,
 * invalidate and release the back buffer through the window's drawing. The destructor clears these
 * hooks, so the manager cannot call into a destroyed window. Paints go to the drawing. A key press
 * counts as navigation only when no mouse button is held and an image is loaded; any other press
 * goes on to the base window.
 */
#include "mapview/ui/MapWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include "mapview/MapManage.h"
#include "mapview/ui/MapDrawing.h"

namespace {
// One arrow-key press pans by this fraction of the view, a quarter.
constexpr double kKeyPanFraction = 0.25;
}  // namespace

CMapWindow::CMapWindow(CMapManage& manager, QWidget* parent)
    : CSurfaceWidget(parent),
      manager_(manager),
      drawing_(std::make_unique<CMapDrawing>(manager, *this)) {
    manager_.view = this;
    manager_.renderHook = [this] { drawing_->Render(); };
    manager_.invalidateHook = [this] { Invalidate(); };
    manager_.releaseBackBufferHook = [this] { drawing_->ReleaseBackBuffer(); };
}

CMapWindow::~CMapWindow() {
    manager_.renderHook = nullptr;
    manager_.invalidateHook = nullptr;
    manager_.releaseBackBufferHook = nullptr;
    // The view pointer is cleared only if it still names this window, so a window registered later
    // keeps its place.
    if (manager_.view == this) manager_.view = nullptr;
}

void CMapWindow::OnPaint() { drawing_->Paint(); }

bool CMapWindow::NavigateByKey(int key) {
    if (!manager_.IsImageLoaded()) return false;
    switch (key) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:  // the + key without Shift on most layouts
            manager_.ZoomInAtCentre();
            return true;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            manager_.ZoomOutAtCentre();
            return true;
        case Qt::Key_Left:
            manager_.PanByFraction(-kKeyPanFraction, 0);
            return true;
        case Qt::Key_Right:
            manager_.PanByFraction(kKeyPanFraction, 0);
            return true;
        case Qt::Key_Up:
            manager_.PanByFraction(0, -kKeyPanFraction);
            return true;
        case Qt::Key_Down:
            manager_.PanByFraction(0, kKeyPanFraction);
            return true;
        default:
            return false;
    }
}

void CMapWindow::keyPressEvent(QKeyEvent* e) {
    // Not in the middle of a drag, whose rubber band or shifted map would be left behind.
    if (QGuiApplication::mouseButtons() == Qt::NoButton && NavigateByKey(e->key())) {
        e->accept();
        return;
    }
    CSurfaceWidget::keyPressEvent(e);
}
