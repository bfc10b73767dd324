// What the pointer texts and the measure tool say over a control-point image that is not
// north up, and a right click that cancels a drag.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>

#include "app/CommandIds.h"
#include "mapview/ui/MouseListenerView.h"
#include "support/TiltedImage.h"
#include "ui/UiTestSupport.h"

namespace {
struct TiltedFixture : FrameFixture {
    TiltedFixture() : FrameFixture(400, 300) {
        const std::string path = dir.File("tilted.tif");
        EXPECT_TRUE(WriteTestImage(path, "GTiff", MakeRecipe(100, 80, 3)));
        EXPECT_TRUE(WriteFileBytes(path + ".GCL", TiltedGcl()));
        EXPECT_TRUE(Open(path));
    }
    // Where the map shows the corner (px, py) of the pixel grid.
    QPoint ScreenOf(int px, int py) {
        const Coordinate s = manager().correction.PixelToSurvey(px, py);
        const ScreenPoint p = manager().SurveyToScreen(s.x, s.y);
        return QPoint(p.x, p.y);
    }
    CMouseListenerView& listener() {
        return *static_cast<CMouseListenerView*>(manager().toolRegistry->ActiveListener());
    }
};
}  // namespace

TEST(TrueCoordinates, TheInfoBarShowsAZeroResidualPointAtItsMeasuredPosition) {
    TiltedFixture f;
    const QRegularExpression number("(-?[0-9]+\\.[0-9]+), (-?[0-9]+\\.[0-9]+)");
    for (const TiltedPoint& p : TiltedPoints()) {
        SCOPED_TRACE(p.px * 1000 + p.py);
        f.Move(f.ScreenOf(p.px, p.py), Qt::NoButton);
        EXPECT_EQ(f.frame().PaneText(2), QString::fromUtf8("像素坐标:%1, %2").arg(p.px).arg(p.py));
        const QRegularExpressionMatch m = number.match(f.frame().PaneText(3));
        ASSERT_TRUE(m.hasMatch()) << f.frame().PaneText(3).toStdString();
        EXPECT_NEAR(m.captured(1).toDouble(), p.north, 0.01);
        EXPECT_NEAR(m.captured(2).toDouble(), p.east, 0.01);
    }
}

TEST(TrueCoordinates, TheMeasureToolSumsTrueLengths) {
    TiltedFixture f;
    f.frame().RunCommand(ID_MEASURE);
    f.Click(f.ScreenOf(10, 10));
    f.Click(f.ScreenOf(90, 10));  // 80 pixels of 2 m
    ASSERT_EQ(f.listener().lastLabels.size(), 2u);
    EXPECT_EQ(f.listener().lastLabels[0].text, "160.00m");
    f.Click(f.ScreenOf(90, 70));  // 60 pixels
    EXPECT_EQ(f.listener().lastLabels[0].text, "120.00m");
    EXPECT_EQ(f.listener().lastLabels[1].text, "280.00m");
}

// A right click while the left button drags a zoom rectangle or the map ends the gesture:
// the release then changes nothing and the screen shows the map as before.
TEST(DragCancel, ARightClickDuringAZoomOrPanDragCancelsIt) {
    for (uint32_t tool : {ID_MAP_ZOOM_IN, ID_MAP_ZOOM_OUT, ID_MAP_PAN}) {
        SCOPED_TRACE(tool);
        TiltedFixture f;
        f.frame().RunCommand(tool);
        const ViewState before = f.manager().viewport.State();
        const QImage clean = f.Screen();
        f.Press(QPoint(50, 60));
        f.Move(QPoint(150, 120));
        f.Move(QPoint(250, 200));
        EXPECT_NE(f.Screen(), clean) << "the gesture shows";
        f.Press(QPoint(250, 200), Qt::RightButton);
        f.Release(QPoint(250, 200), Qt::RightButton);
        f.Move(QPoint(260, 210));
        f.Release(QPoint(260, 210));
        const ViewState after = f.manager().viewport.State();
        EXPECT_EQ(after.originNorth, before.originNorth);
        EXPECT_EQ(after.originEast, before.originEast);
        EXPECT_EQ(after.unitsPerPixel, before.unitsPerPixel);
        EXPECT_EQ(f.Screen(), clean);
    }
}
