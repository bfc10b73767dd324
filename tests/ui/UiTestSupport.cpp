/*
 * FrameFixture owns a main frame, shows it, waits until it is exposed and then sizes the window so
 * its view gets the asked client size. Mouse and wheel helpers build Qt events at view positions
 * and send them synchronously to the view. Write puts test images into the fixture's folder.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

FrameFixture::FrameFixture(int viewWidth, int viewHeight) : frame_(std::make_unique<CMainFrame>()) {
    frame_->show();
    if (!QTest::qWaitForWindowExposed(frame_.get())) ADD_FAILURE() << "main window not shown";
    SetViewSize(viewWidth, viewHeight);
}

FrameFixture::~FrameFixture() = default;

void FrameFixture::SetViewSize(int w, int h) {
    // The border around the view is measured again on each of up to five tries; a 420 x 360 frame
    // around a 400 x 300 view becomes 660 x 540 for a 640 x 480 view.
    for (int attempt = 0; attempt < 5 && view().size() != QSize(w, h); ++attempt) {
        const QSize extra = frame_->size() - view().size();
        frame_->resize(w + extra.width(), h + extra.height());
        QApplication::processEvents();
    }
    if (view().size() != QSize(w, h))
        ADD_FAILURE() << "view is " << view().width() << "x" << view().height();
}

std::string FrameFixture::Write(const std::string& name, const std::string& driver,
                                const ImageRecipe& recipe) {
    const std::string path = dir.File(name);
    // An empty path tells the caller the image could not be written.
    if (!WriteTestImage(path, driver, recipe)) return std::string();
    return path;
}

namespace {
void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
}  // namespace

void FrameFixture::Press(QPoint p, Qt::MouseButton button) {
    Send(&view(), QEvent::MouseButtonPress, p, button, button);
}

void FrameFixture::Move(QPoint p, Qt::MouseButtons held) {
    Send(&view(), QEvent::MouseMove, p, Qt::NoButton, held);
}

void FrameFixture::Release(QPoint p, Qt::MouseButton button) {
    Send(&view(), QEvent::MouseButtonRelease, p, button, Qt::NoButton);
}

void FrameFixture::Drag(QPoint from, QPoint to) {
    Press(from);
    // A move at the midpoint lets the view see motion between press and release.
    Move((from + to) / 2);
    Move(to);
    Release(to);
}

void FrameFixture::Wheel(QPoint p, int delta) {
    QWheelEvent e(QPointF(p), QPointF(view().mapToGlobal(p)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view(), &e);
}
