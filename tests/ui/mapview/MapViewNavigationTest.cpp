#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <condition_variable>
#include <mutex>

#include "app/CommandIds.h"
#include "georef/ui/CorrectControlPointDlg.h"
#include "platform/TextTable.h"
#include "ui/UiTestSupport.h"
#include "ui/georef/GeorefUiSupport.h"

namespace {
// Holds every read of the view's renderer at its start until released (or destroyed), so
// that a test can act while a render is in flight.
class HeldRenderer {
public:
    explicit HeldRenderer(CMapRenderer& r) : renderer_(r) {
        renderer_.onReadStart = [this](uint64_t) {
            std::unique_lock<std::mutex> l(m_);
            ++started_;
            cv_.notify_all();
            cv_.wait(l, [&] { return released_; });
        };
    }
    // The tests wait until the renderer is idle before this ends, so no read is calling the
    // hook any more.
    ~HeldRenderer() {
        Release();
        renderer_.onReadStart = nullptr;
    }
    bool WaitStarted(int n) {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, std::chrono::seconds(20), [&] { return started_ >= n; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> l(m_);
            released_ = true;
        }
        cv_.notify_all();
    }

private:
    CMapRenderer& renderer_;
    std::mutex m_;
    std::condition_variable cv_;
    int started_ = 0;
    bool released_ = false;
};

uint8_t Where(int x, int y, int b) {
    return static_cast<uint8_t>(b == 0 ? x * 3 : b == 1 ? y * 3 : 90);
}

void Key(QWidget& w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
}

bool IsPure(QRgb c, int r, int g, int b) { return qRed(c) == r && qGreen(c) == g && qBlue(c) == b; }
}  // namespace

// Markers, picking and the info bar follow the view's geometry, not the picture in hand: after
// wheel zooms while the picture is still being read they are where the new view puts them.
TEST(MapViewNavigation, MarkersAndPickingStayOnTheirPixelsDuringARender) {
    FrameFixture f(400, 300);
    ASSERT_TRUE(f.Open(f.Write("m.bmp", "BMP", MakeRecipe(80, 60, 3, Where))));
    f.WaitRendered();
    CMapImageCorrect& model = f.manager().correction;
    ImageCorrectPoint pt;
    pt.pixelX = 20;
    pt.pixelY = 30;
    pt.name = "a";
    model.points.push_back(pt);
    model.correctType = CorrectTypeControlPoint;
    f.frame().RunCommand(ID_PICK_POINT);

    HeldRenderer held(f.view().Drawing().Renderer());
    for (int i = 0; i < 3; ++i) f.Wheel(QPoint(120, 200), 120);
    ASSERT_TRUE(held.WaitStarted(1));
    EXPECT_TRUE(f.view().Drawing().PictureInFlight());
    EXPECT_FALSE(f.view().Drawing().ShowsFullDetail());

    const Coordinate s = model.PixelToSurvey(20, 30);
    const ScreenPoint p = f.manager().SurveyToScreen(s.x, s.y);
    const QImage screen = f.view().Surface().copy();  // not waiting for the picture
    EXPECT_TRUE(IsPure(screen.pixel(p.x + 3, p.y + 3), 255, 0, 0));
    EXPECT_TRUE(IsPure(screen.pixel(p.x, p.y - 10), 0, 255, 0));
    // The older picture stands in for the new view meanwhile: not only background.
    EXPECT_NE(screen.pixel(p.x + 8, p.y + 8), kGrey);

    f.Move(QPoint(p.x, p.y), Qt::NoButton);
    EXPECT_EQ(f.frame().PaneText(2), QString::fromUtf8("像素坐标:20, 30"));
    int px = -1, py = -1;
    ModalAnswer<CCorrectControlPointDlg> answer([&](CCorrectControlPointDlg& dlg) {
        px = dlg.Field(CCorrectControlPointDlg::IDC_PIXEL_X)->text().toInt();
        py = dlg.Field(CCorrectControlPointDlg::IDC_PIXEL_Y)->text().toInt();
        dlg.reject();
    });
    f.Click(QPoint(p.x, p.y));
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_EQ(px, 20);
    EXPECT_EQ(py, 30);

    held.Release();
    const QImage done = f.Screen();
    EXPECT_TRUE(f.view().Drawing().ShowsFullDetail());
    EXPECT_TRUE(IsPure(done.pixel(p.x + 3, p.y + 3), 255, 0, 0));
    // The image pixel just inside the marker's square is pixel (20, 30) itself.
    EXPECT_EQ(done.pixel(p.x + 1, p.y + 1), qRgb(60, 90, 90));
}

// A four-band pixel (255, 0, 0, 255) is red on the screen.
TEST(MapViewNavigation, FourBandImagesShowRedGreenBlueInTheirPlaces) {
    FrameFixture f(400, 300);
    ASSERT_TRUE(
        f.Open(f.Write("rgba.tif", "GTiff", MakeRecipe(40, 30, 4, [](int x, int, int b) {
                           const uint8_t left[4] = {255, 0, 0, 255}, right[4] = {0, 0, 255, 255};
                           return x < 20 ? left[b] : right[b];
                       }))));
    const QImage s = f.Screen();
    EXPECT_EQ(s.pixel(100, 150), qRgb(255, 0, 0));
    EXPECT_EQ(s.pixel(300, 150), qRgb(0, 0, 255));
}

// Map > 1:1 shows one screen pixel per image pixel about the view's centre; + and - zoom about
// the centre by the click factors, the arrow keys pan by a quarter of the view.
TEST(MapViewNavigation, OneToOneCommandAndKeys) {
    FrameFixture f(400, 300);
    ASSERT_TRUE(f.Open(f.Write("m.bmp", "BMP", MakeRecipe(80, 60, 3, Where))));
    f.frame().UpdateCommandUI();
    QAction* one = f.frame().CommandAction(ID_MAP_ONE_TO_ONE);
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->isEnabled());
    EXPECT_EQ(one->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(one->statusTip(), QString::fromUtf8(Tr(txt::kOneToOnePrompt)));
    const Coordinate centre = f.manager().ScreenToSurvey(200, 150);
    f.frame().RunCommand(ID_MAP_ONE_TO_ONE);
    EXPECT_DOUBLE_EQ(f.manager().viewport.unitsPerPixel, 1.0);
    const Coordinate after = f.manager().ScreenToSurvey(200, 150);
    EXPECT_NEAR(after.x, centre.x, 1e-9);
    EXPECT_NEAR(after.y, centre.y, 1e-9);
    // Neighbouring screen pixels show neighbouring image pixels.
    const QImage s = f.Screen();
    const QRgb a = s.pixel(200, 150), b = s.pixel(201, 150), c = s.pixel(200, 151);
    EXPECT_EQ(qRed(b) - qRed(a), 3);
    EXPECT_EQ(qGreen(c) - qGreen(a), 3);

    const MapViewport v = f.manager().viewport;
    Key(f.view(), Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(f.manager().viewport.unitsPerPixel, 0.75);
    Key(f.view(), Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(f.manager().viewport.unitsPerPixel, 0.75 * 1.25);
    f.frame().RunCommand(ID_MAP_ONE_TO_ONE);
    const MapViewport w = f.manager().viewport;
    EXPECT_NEAR(w.originEast, v.originEast, 1e-9);
    Key(f.view(), Qt::Key_Right);  // shows what lies further east
    EXPECT_NEAR(f.manager().viewport.originEast, w.originEast + 100, 1e-9);
    Key(f.view(), Qt::Key_Down);  // further south
    EXPECT_NEAR(f.manager().viewport.originNorth, w.originNorth - 75, 1e-9);
    Key(f.view(), Qt::Key_Left);
    Key(f.view(), Qt::Key_Up);
    EXPECT_NEAR(f.manager().viewport.originEast, w.originEast, 1e-9);
    EXPECT_NEAR(f.manager().viewport.originNorth, w.originNorth, 1e-9);
}

// While the picture in full detail is still being read, a quiet note sits in the view's lower
// right corner, and nowhere else; it goes once the picture is there. (An image of one colour:
// the preview and the finished view differ by the note alone.)
TEST(MapViewNavigation, ANoteSaysWhenFullDetailIsStillComing) {
    FrameFixture f(400, 300);
    ASSERT_TRUE(f.Open(f.Write("n.bmp", "BMP", MakeRecipe(80, 60, 3, [](int, int, int b) {
                                   return static_cast<uint8_t>(b == 0 ? 10 : b == 1 ? 200 : 30);
                               }))));
    f.Screen();
    HeldRenderer held(f.view().Drawing().Renderer());
    f.Wheel(QPoint(200, 150), 120);
    ASSERT_TRUE(held.WaitStarted(1));
    const QImage waiting = f.view().Surface().copy();
    held.Release();
    const QImage done = f.Screen();
    ASSERT_TRUE(f.view().Drawing().ShowsFullDetail());
    const QRect corner(250, 250, 150, 50);
    int inCorner = 0, elsewhere = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            if (waiting.pixel(x, y) == done.pixel(x, y)) continue;
            ++(corner.contains(x, y) ? inCorner : elsewhere);
        }
    EXPECT_GT(inCorner, 20);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(done.pixel(390, 290), qRgb(10, 200, 30));
}
