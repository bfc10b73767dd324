#pragma once
// A shown main window whose map view has an exact client size, mouse input as the window
// system would send it, and small images for the view.

#include <QImage>
#include <QPoint>
#include <memory>
#include <string>

#include "app/MainFrame.h"
#include "app/Tessaril3View.h"
#include "support/TestImages.h"

class FrameFixture {
public:
    explicit FrameFixture(int viewWidth = 400, int viewHeight = 300);
    ~FrameFixture();

    CMainFrame& frame() { return *frame_; }
    CTessaril3View& view() { return *frame_->View(); }
    CMapManage& manager() { return frame_->mapManage; }
    // Resizes the main window so that the view gets exactly w x h client pixels.
    void SetViewSize(int w, int h);

    // Writes an image into the fixture's folder and opens it through the open pipeline.
    std::string Write(const std::string& name, const std::string& driver,
                      const ImageRecipe& recipe);
    bool Open(const std::string& path) { return frame_->OpenImage(path); }

    // Waits until the view is drawn in full detail (the pictures are read off the window's
    // thread); false when it is not within the time.
    bool WaitRendered() { return view().Drawing().WaitForPicture(); }
    // The view's window surface as the screen shows it, once the view is drawn in full detail.
    QImage Screen() {
        WaitRendered();
        return view().Surface().copy();
    }
    // The back buffer once the view is drawn in full detail.
    const QImage& BackBuffer() {
        WaitRendered();
        return view().Drawing().BackBuffer();
    }

    // Mouse messages to the view; buttons is the state after the event.
    void Press(QPoint p, Qt::MouseButton button = Qt::LeftButton);
    void Move(QPoint p, Qt::MouseButtons held = Qt::LeftButton);
    void Release(QPoint p, Qt::MouseButton button = Qt::LeftButton);
    void Click(QPoint p) {
        Press(p);
        Release(p);
    }
    void Drag(QPoint from, QPoint to);
    void Wheel(QPoint p, int delta);

    TempDir dir;

private:
    std::unique_ptr<CMainFrame> frame_;
};

inline QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }
constexpr QRgb kGrey = 0xFF808080u;
