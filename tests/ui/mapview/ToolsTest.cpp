#include <gtest/gtest.h>

#include <cmath>

#include "app/CommandIds.h"
#include "mapview/ui/MouseListenerView.h"
#include "res/Artwork.h"
#include "ui/UiTestSupport.h"

namespace {
// A 40 x 20 image shown at full extent in a 400 x 300 view: 0.1 units per screen pixel,
// origin north -5, east 0, the image in rows 50 to 249.
struct ToolFixture : FrameFixture {
    ToolFixture() : FrameFixture(400, 300) {
        ImageRecipe recipe = MakeRecipe(40, 20, 3, [](int x, int y, int b) {
            return static_cast<uint8_t>(b == 2 ? 77 : b == 0 ? x * 6 : y * 12);
        });
        EXPECT_TRUE(Open(Write("map.bmp", "BMP", recipe)));
    }
    const MapViewport& vp() { return manager().viewport; }
    CMouseListenerView& listener() {
        return *static_cast<CMouseListenerView*>(manager().toolRegistry->ActiveListener());
    }
    void Command(uint32_t id) { frame().RunCommand(id); }
};

void ExpectView(const MapViewport& vp, double n, double e, double s) {
    EXPECT_NEAR(vp.originNorth, n, 1e-9);
    EXPECT_NEAR(vp.originEast, e, 1e-9);
    EXPECT_NEAR(vp.unitsPerPixel, s, 1e-12);
}

int CountColour(const QImage& img, QRect r, QRgb c) {
    int n = 0;
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) == c) ++n;
    return n;
}
const QRgb kGreen = qRgb(0, 255, 0);
}  // namespace

TEST(Tools, ZoomInClickKeepsThePointUnderThePointer) {
    ToolFixture f;
    f.Command(ID_MAP_ZOOM_IN);
    EXPECT_EQ(f.manager().toolRegistry->toolMode, ToolZoomIn);
    const Coordinate before = f.manager().ScreenToSurvey(100, 80);
    // Up to 5 pixels of movement still counts as a click.
    f.Drag(QPoint(98, 60), QPoint(103, 100));
    EXPECT_NEAR(f.vp().unitsPerPixel, 0.075, 1e-12);
    const Coordinate after = f.manager().ScreenToSurvey(100, 80);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}

TEST(Tools, ZoomInRectangleFillsTheViewWhicheverWayItIsDragged) {
    ToolFixture f;
    f.Command(ID_MAP_ZOOM_IN);
    const QImage clean = f.Screen();
    f.Press(QPoint(50, 60));
    f.Move(QPoint(150, 120));
    const QImage banded = f.Screen();
    int changed = 0;
    for (int x = 50; x < 150; ++x) changed += banded.pixel(x, 60) != clean.pixel(x, 60);
    EXPECT_GT(changed, 10) << "rubber band on the top edge";
    // Back at the press point: every rectangle drawn twice, nothing left on the screen.
    f.Move(QPoint(50, 60));
    EXPECT_EQ(f.Screen(), clean);
    f.Move(QPoint(250, 200));
    f.Release(QPoint(250, 200));
    const MapViewport forward = f.vp();
    // The survey rectangle of the drag: east 5..25, north 5..19; it fills the 400 x 300 view.
    EXPECT_NEAR(forward.unitsPerPixel, 0.05, 1e-12);

    f.Command(ID_MAP_FULL_EXTENT);
    f.Drag(QPoint(250, 200), QPoint(50, 60));
    ExpectView(f.vp(), forward.originNorth, forward.originEast, forward.unitsPerPixel);
}

TEST(Tools, ZoomOutRectangleShrinksTheViewIntoIt) {
    ToolFixture f;
    f.Command(ID_MAP_ZOOM_OUT);
    f.Drag(QPoint(100, 100), QPoint(200, 150));  // 100 x 50 in 400 x 300: max(4, 6)
    EXPECT_NEAR(f.vp().unitsPerPixel, 0.6, 1e-12);
    f.Command(ID_MAP_FULL_EXTENT);
    f.Click(QPoint(200, 150));
    EXPECT_NEAR(f.vp().unitsPerPixel, 0.125, 1e-12);
}

TEST(Tools, PanDragShowsTheShiftedMapThenMovesTheView) {
    ToolFixture f;
    f.Command(ID_MAP_PAN);
    const QImage back = f.BackBuffer().copy();
    f.Press(QPoint(100, 100));
    f.Move(QPoint(130, 120));
    const QImage shifted = f.Screen();
    for (QPoint p : {QPoint(0, 60), QPoint(100, 100), QPoint(250, 200), QPoint(369, 270)})
        EXPECT_EQ(shifted.pixel(p + QPoint(30, 20)), back.pixel(p)) << p.x() << "," << p.y();
    EXPECT_EQ(shifted.pixel(10, 150), kGrey);  // the uncovered strip
    EXPECT_EQ(shifted.pixel(200, 5), kGrey);
    f.Release(QPoint(130, 120));
    // Dragging down shows what lay further north.
    ExpectView(f.vp(), -5 + 2.0, -3.0, 0.1);

    f.Screen();
    f.Click(QPoint(50, 50));  // no movement: no change, no redraw
    ExpectView(f.vp(), -3.0, -3.0, 0.1);
    EXPECT_FALSE(f.view().PaintPending());
}

TEST(Tools, OnlyTheMeasureCommandRepaints) {
    ToolFixture f;
    for (uint32_t id : {ID_MAP_ZOOM_IN, ID_MAP_ZOOM_OUT, ID_MAP_PAN}) {
        f.Screen();
        f.Command(id);
        EXPECT_FALSE(f.view().PaintPending()) << id;
    }
    f.Screen();
    f.Command(ID_MEASURE);
    EXPECT_TRUE(f.view().PaintPending());
    EXPECT_EQ(f.manager().toolRegistry->toolMode, ToolMeasure);
}

TEST(Tools, MeasurementWritesSegmentAndTotalLengths) {
    ToolFixture f;
    f.manager().SetView(-1, -1, 0.1);  // survey (n, e) at screen (10 e + 10, 290 - 10 n)
    f.Command(ID_MEASURE);
    const QImage clean = f.Screen();

    f.Click(QPoint(10, 290));  // (0, 0)
    EXPECT_EQ(f.listener().measurePoints.size(), 1u);
    EXPECT_EQ(f.Screen(), clean);  // the first point draws nothing

    f.Click(QPoint(50, 260));  // (3, 4)
    ASSERT_EQ(f.listener().lastLabels.size(), 2u);
    EXPECT_EQ(f.listener().lastLabels[0].text, "5.00m");
    EXPECT_EQ(f.listener().lastLabels[0].box, QRect(34, 267, 500, 32));
    EXPECT_EQ(f.listener().lastLabels[1].text, "5.00m");
    EXPECT_EQ(f.listener().lastLabels[1].box, QRect(54, 252, 500, 32));

    f.Click(QPoint(110, 260));  // (3, 10)
    EXPECT_EQ(f.listener().lastLabels[0].text, "6.00m");
    EXPECT_EQ(f.listener().lastLabels[0].box, QRect(84, 252, 500, 32));
    EXPECT_EQ(f.listener().lastLabels[1].text, "11.00m");
    const QImage drawn = f.Screen();
    EXPECT_EQ(drawn.pixel(109, 260), kGreen);
    EXPECT_NE(drawn.pixel(110, 260), kGreen);  // the line stops before the click
    EXPECT_GT(CountColour(drawn, QRect(114, 252, 120, 32), kGreen), 20) << "label 11.00m";

    // A second click on the same pixel adds nothing.
    f.Click(QPoint(110, 260));
    EXPECT_EQ(f.listener().measurePoints.size(), 3u);

    // A right-button press ends the measurement and wipes its drawing.
    f.Press(QPoint(200, 200), Qt::RightButton);
    f.Release(QPoint(200, 200), Qt::RightButton);
    EXPECT_TRUE(f.listener().measurePoints.empty());
    EXPECT_EQ(f.Screen(), clean);
    f.Click(QPoint(10, 290));
    EXPECT_EQ(f.Screen(), clean);
    EXPECT_EQ(f.listener().measurePoints.size(), 1u);
}

TEST(Tools, FullExtentKeepsTheMeasurementAndOtherToolsEndIt) {
    ToolFixture f;
    f.manager().SetView(-1, -1, 0.1);
    f.Command(ID_MEASURE);
    f.Click(QPoint(10, 290));  // (0, 0)
    f.Click(QPoint(50, 260));  // (3, 4)
    f.Command(ID_MAP_FULL_EXTENT);
    ASSERT_EQ(f.listener().measurePoints.size(), 2u);
    // Full extent: 0.1 per pixel, origin (-5, 0). Screen (100, 250) is survey (0, 10).
    f.Click(QPoint(100, 250));
    ASSERT_EQ(f.listener().measurePoints.size(), 3u);
    const double total = 5 + std::sqrt(3.0 * 3.0 + 6.0 * 6.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fm", total);
    EXPECT_EQ(f.listener().lastLabels[1].text, buf);
    // The new line starts at the last point's new screen position, (40, 220).
    EXPECT_EQ(f.listener().lastLabels[0].box.topLeft(), QPoint(70 + 4, 235 - 8));

    f.Command(ID_PICK_POINT);  // keeps the points
    EXPECT_EQ(f.listener().measurePoints.size(), 3u);
    f.Command(ID_MAP_PAN);
    EXPECT_TRUE(f.listener().measurePoints.empty());
}

TEST(Tools, WheelZoomsAboutThePointerInEveryTool) {
    ToolFixture f;
    for (uint32_t tool : {ID_MAP_PAN, ID_MEASURE}) {
        f.Command(ID_MAP_FULL_EXTENT);
        f.Command(tool);
        const Coordinate before = f.manager().ScreenToSurvey(120, 90);
        f.Wheel(QPoint(120, 90), 120);
        EXPECT_NEAR(f.vp().unitsPerPixel, 0.075, 1e-12);
        f.Wheel(QPoint(120, 90), -240);
        EXPECT_NEAR(f.vp().unitsPerPixel, 0.075 * 1.25 * 1.25, 1e-12);
        const Coordinate after = f.manager().ScreenToSurvey(120, 90);
        EXPECT_NEAR(after.x, before.x, 1e-9);
        EXPECT_NEAR(after.y, before.y, 1e-9);
    }
}

TEST(Tools, CursorsFollowTheToolAndThePointer) {
    ToolFixture f;
    auto shape = [&] { return f.view().cursor().shape(); };
    f.Move(QPoint(200, 150), Qt::NoButton);
    EXPECT_EQ(shape(), Qt::ArrowCursor);
    // Without a tool a left-button drag changes nothing.
    f.Drag(QPoint(100, 100), QPoint(200, 200));
    ExpectView(f.vp(), -5, 0, 0.1);

    f.Command(ID_PICK_POINT);
    EXPECT_EQ(shape(), Qt::BitmapCursor);
    EXPECT_EQ(f.view().cursor().hotSpot(), QPoint(0, 0));
    f.Move(QPoint(200, 150), Qt::NoButton);  // over the image
    EXPECT_EQ(shape(), Qt::CrossCursor);
    f.manager().correction.SetBoundary(0, 20, 40, 0);
    f.Move(QPoint(200, 150), Qt::NoButton);  // picking is off on a boundary image
    EXPECT_EQ(shape(), Qt::ArrowCursor);

    f.Command(ID_MAP_PAN);
    f.Move(QPoint(200, 150), Qt::NoButton);
    EXPECT_EQ(shape(), Qt::BitmapCursor);
    EXPECT_EQ(f.view().cursor().hotSpot(), QPoint(16, 14));
    f.Move(QPoint(200, 20), Qt::NoButton);  // above the image
    EXPECT_EQ(shape(), Qt::ArrowCursor);

    f.Command(ID_MEASURE);
    f.Move(QPoint(200, 150), Qt::NoButton);
    EXPECT_EQ(shape(), Qt::CrossCursor);
}
