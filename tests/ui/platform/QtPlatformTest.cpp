/*
 * These tests check the Qt platform layer: how the drawing context treats pixels, when a surface
 * widget repaints, message boxes and message windows called from worker threads, window timers,
 * file-filter conversion and the built-in artwork. Each test runs on the UI thread. When a worker
 * thread blocks on a call that only the UI thread can serve, the test waits through SpinUntil,
 * which keeps processing events so the worker can finish. Images are compared whole or pixel by
 * pixel against values worked out from the drawing calls.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/MessageBox.h"
#include "platform/qt/Choosers.h"
#include "platform/qt/DrawContext.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtMessageWindow.h"
#include "platform/qt/SurfaceWidget.h"
#include "platform/qt/WindowTimers.h"
#include "res/Artwork.h"

namespace {
// Gives every pixel a different colour, so any pixel a drawing call touches will differ from
// before; for example, (1, 2) becomes qRgb(37, 106, 3).
QImage Noise(int w, int h) {
    QImage img = MakeMemorySurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x ^ y) & 255));
    return img;
}

// Keeps the UI thread's event loop running until done() or a timeout.
template <typename F>
bool SpinUntil(F done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    // Events are processed for at most 10 ms per pass, with a 1 ms sleep, so the loop neither
    // blocks nor busy-spins; done() is checked once more on return, so a condition met right at
    // the timeout still counts as success.
    while (!done() && t.elapsed() < timeoutMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// Counts its paints and fills the whole client area with one colour, so a single pixel shows
// whether a paint ran after some direct drawing.
class CountingSurface : public CSurfaceWidget {
public:
    int paints = 0;

protected:
    void OnPaint() override {
        ++paints;
        CDrawContext dc = DrawOnWindow();
        dc.FillRect(ClientArea(), QColor(10, 20, 30));
    }
};
}  // namespace

// A not-xor pen is its own inverse, so drawing the same hollow outlines twice must give back every
// original pixel.
TEST(DrawContext, NotXorPenRestoresThePixelsWhenDrawnTwice) {
    const QImage before = Noise(60, 40);
    QImage img = before;
    auto band = [&] {
        CDrawContext dc(img);
        dc.SetTransparentBackground();
        dc.SetNotXorPen(true);
        dc.SetPen(PenStyle::Dot, 1, QColor(255, 0, 0));
        dc.SetHollowBrush();
        dc.Rectangle(5, 5, 50, 30);
        dc.Rectangle(40, 35, 10, 8);  // corners in any order
    };
    band();
    EXPECT_NE(img, before);
    // Inside the rectangle nothing changes (hollow brush).
    EXPECT_EQ(img.pixel(20, 20), before.pixel(20, 20));
    band();
    EXPECT_EQ(img, before);
}

// Rectangle(2, 12, 6, 15) outlines x 2..5 and y 12..14, so (5, 14) is its drawn corner, while (6,
// 14), (5, 15) and the interior (3, 13) stay white.
TEST(DrawContext, LinesLeaveOutTheirEndAndRectanglesTheirRightAndBottom) {
    QImage img = MakeMemorySurface(20, 20);
    img.fill(Qt::white);
    {
        CDrawContext dc(img);
        dc.SetPen(PenStyle::Solid, 1, Qt::black);
        dc.MoveTo(2, 2);
        dc.LineTo(8, 2);  // horizontal
        dc.MoveTo(9, 3);
        dc.LineTo(9, 9);  // vertical
        dc.MoveTo(10, 10);
        dc.LineTo(16, 16);  // diagonal
        dc.SetHollowBrush();
        dc.Rectangle(2, 12, 6, 15);
    }
    struct Pixel {
        int x, y;
        bool drawn;
    } pixels[] = {
        {2, 2, true},   {7, 2, true},    {8, 2, false},  // horizontal line, end left out
        {9, 3, true},   {9, 8, true},    {9, 9, false},  // vertical
        {15, 15, true}, {16, 16, false},                 // diagonal
        {2, 12, true},  {5, 14, true},   {6, 14, false}, {5, 15, false}, {3, 13, false},
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(img.pixel(p.x, p.y), p.drawn ? qRgb(0, 0, 0) : qRgb(255, 255, 255))
            << p.x << "," << p.y;
}

TEST(SurfaceWidget, InvalidateRunsThePaintBeforeAnyDirectDrawing) {
    CountingSurface w;
    w.resize(30, 20);
    w.show();
    const QImage& s = w.Surface();
    // Showing the widget runs exactly one paint.
    EXPECT_EQ(w.paints, 1);
    EXPECT_EQ(s.pixel(5, 5), qRgb(10, 20, 30));
    {
        CDrawContext dc = w.DrawOnWindow();
        dc.FillRect(QRect(0, 0, 10, 10), Qt::red);
    }
    // Drawing directly on the window does not trigger a paint.
    EXPECT_EQ(w.paints, 1);
    EXPECT_EQ(w.Surface().pixel(5, 5), qRgb(255, 0, 0));  // lasts until the next paint
    // The two invalidations together lead to a single paint, which runs the next time DrawOnWindow
    // is called and covers the red square again.
    w.Invalidate();
    w.Invalidate();
    {
        CDrawContext dc = w.DrawOnWindow();  // the pending paint comes first
        dc.FillRect(QRect(20, 0, 5, 5), Qt::blue);
    }
    EXPECT_EQ(w.paints, 2);
    EXPECT_EQ(w.Surface().pixel(5, 5), qRgb(10, 20, 30));
    EXPECT_EQ(w.Surface().pixel(22, 2), qRgb(0, 0, 255));
}

TEST(QtMessageBox, WorkerWaitsForTheAnswerGivenOnTheUiThread) {
    CQtMessageBoxService service;
    SetMessageBoxService(&service);
    // 0 means the worker has no answer yet; SpinUntil waits for it to change.
    std::atomic<int> result{0};
    std::atomic<bool> shownOnUiThread{false};
    QString caption, text;
    QTimer poll;
    // The timer runs on the UI thread; it finds the modal box, records where and how it was shown,
    // and answers No.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shownOnUiThread = box->thread() == QApplication::instance()->thread() &&
                          QThread::currentThread() == QApplication::instance()->thread();
        caption = box->windowTitle();
        text = box->text();
        if (QAbstractButton* no = box->button(QMessageBox::No)) no->click();
    });
    poll.start(5);
    std::thread worker([&] {
        result = static_cast<int>(
            ShowMessageBox("继续吗?", "Prompt", MbIcon::Question, MbButtons::YesNoCancel));
    });
    EXPECT_TRUE(SpinUntil([&] { return result != 0; }));
    worker.join();
    poll.stop();
    EXPECT_EQ(result, static_cast<int>(MbResult::No));
    EXPECT_TRUE(shownOnUiThread);
    EXPECT_EQ(caption, "Prompt");
    EXPECT_EQ(text, QString::fromUtf8("继续吗?"));

    // On the UI thread it is shown directly; closing an OK box answers OK.
    QTimer::singleShot(10, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    EXPECT_EQ(ShowMessageBox("x", "Warning", MbIcon::Exclamation, MbButtons::Ok), MbResult::Ok);
    // The service is a local object, so it is unregistered before it goes out of scope.
    SetMessageBoxService(nullptr);
}

TEST(QtMessageWindow, HandlerRunsOnTheWindowThreadAndTheSenderWaits) {
    // The window is created on the heap so it can be deleted while w still refers to it.
    auto* window = new QObject;
    std::atomic<bool> onUiThread{false};
    CQtMessageWindow w(window, [&](uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
        onUiThread = QThread::currentThread() == QApplication::instance()->thread();
        // (3034 + 1) * 2 = 6070 from this thread; (3036 + 4) * 10 = 30400 from the worker.
        return static_cast<intptr_t>(msg + wp) * lp;
    });
    EXPECT_EQ(SendMessageSync(&w, 3034, 1, 2), 6070);  // same thread: a direct call
    std::atomic<intptr_t> fromWorker{0};
    // The worker blocks until the UI thread, pumped by SpinUntil, runs the handler.
    std::thread worker([&] { fromWorker = SendMessageSync(&w, 3036, 4, 10); });
    EXPECT_TRUE(SpinUntil([&] { return fromWorker != 0; }));
    worker.join();
    EXPECT_EQ(fromWorker, 30400);
    EXPECT_TRUE(onUiThread);
    delete window;
    EXPECT_EQ(SendMessageSync(&w, 3034, 1, 2), 0);  // the window is gone
    EXPECT_EQ(SendMessageSync(nullptr, 3034, 1, 2), 0);
}

TEST(WindowTimers, TicksCarryTheirIdUntilKilled) {
    QObject owner;
    std::vector<uint32_t> ticks;
    CWindowTimers timers(&owner, [&](uint32_t id) { ticks.push_back(id); });
    // Timer id 10 is set; each tick passes that id to the callback.
    timers.SetTimer(10, 5);
    EXPECT_TRUE(SpinUntil([&] { return ticks.size() >= 2; }));
    EXPECT_EQ(ticks.front(), 10u);
    timers.KillTimer(10);
    EXPECT_FALSE(timers.IsActive(10));
    const size_t n = ticks.size();
    // After the timer is killed, waiting and processing events must add no more ticks.
    QThread::msleep(20);
    QApplication::processEvents();
    EXPECT_EQ(ticks.size(), n);
}

// Each "name|patterns|" pair becomes "name (patterns)". Semicolons become spaces, empty patterns
// are dropped and each pattern gains its upper-case form. Pairs are joined with ";;", and a "||"
// ends the list, which is why B disappears in the second case.
TEST(Choosers, FilterPairsBecomeQtFiltersInBothCases) {
    EXPECT_EQ(QtFilterFromPairs("影像文件(*.bmp;*.jpg;*.tif;*.img;)|*.bmp;*.jpg;*.tif;*.img;||"),
              QString::fromUtf8("影像文件(*.bmp;*.jpg;*.tif;*.img;) (*.bmp *.BMP *.jpg *.JPG "
                                "*.tif *.TIF *.img *.IMG)"));
    EXPECT_EQ(QtFilterFromPairs("A|*.a||B|*.b;*.c||"), "A (*.a *.A)");
    EXPECT_EQ(QtFilterFromPairs("A|*.a|B|*.b|"), "A (*.a *.A);;B (*.b *.B)");
}

TEST(Artwork, StripAndCursorsAreOurOwnDrawings) {
    const QImage strip = ToolbarStrip();
    // The strip is 220 x 22, that is, cells of 22 x 22 pixels side by side.
    EXPECT_EQ(strip.size(), QSize(220, 22));
    for (int b = 0; b < kToolbarButtonCount; ++b) {
        int painted = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 22; ++x) painted += qAlpha(strip.pixel(b * 22 + x, y)) > 0;
        // Each cell must have more than 20 pixels that are not fully transparent.
        EXPECT_GT(painted, 20) << "button " << b;
    }
    const QImage pick = PickCursorImage();
    ASSERT_EQ(pick.size(), QSize(32, 32));
    const QRgb green = qRgb(0, 255, 0), red = qRgb(255, 0, 0);
    // The green cross reaches all four edges along row 16 and column 15.
    EXPECT_EQ(pick.pixel(0, 16), green);
    EXPECT_EQ(pick.pixel(31, 16), green);
    EXPECT_EQ(pick.pixel(15, 0), green);
    EXPECT_EQ(pick.pixel(15, 31), green);
    EXPECT_EQ(pick.pixel(12, 13), red);  // the 7 x 7 square around (15, 16)
    EXPECT_EQ(pick.pixel(18, 19), red);
    EXPECT_EQ(pick.pixel(18, 14), red);
    // Inside the red square outline the cursor is transparent.
    EXPECT_EQ(qAlpha(pick.pixel(14, 15)), 0);
    EXPECT_EQ(PickCursor().hotSpot(), QPoint(0, 0));
    EXPECT_EQ(HandCursor().hotSpot(), QPoint(16, 14));
    EXPECT_GT(qAlpha(HandCursorImage().pixel(16, 20)), 0);  // the palm
    EXPECT_EQ(qAlpha(HandCursorImage().pixel(1, 30)), 0);
}
