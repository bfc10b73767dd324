/*
 * Tests picking on the image with the pick tool. The fixture opens an 80 x 60 JPEG and selects
 * ID_PICK_POINT. ScreenOf turns a pixel-grid corner into the screen point to click, going through
 * the model's PixelToSurvey and the manager's SurveyToScreen. Clicks and commands open modal
 * dialogs, which ModalAnswer fills and accepts or rejects from inside their event loop. The tests
 * then check the model's points and type, the pane's table and buttons, the .GCL file, and which
 * commands UpdateCommandUI enables.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/CommandIds.h"
#include "georef/ui/CorrectBoundaryDlg.h"
#include "georef/ui/CorrectControlPointDlg.h"
#include "georef/ui/CorrectDlg.h"
#include "platform/FileSystem.h"
#include "ui/UiTestSupport.h"
#include "ui/georef/GeorefUiSupport.h"

namespace {
using PointDlg = CCorrectControlPointDlg;
using BoundaryDlg = CCorrectBoundaryDlg;

// A 400 x 300 view showing an 80 x 60 JPEG image, with the pick tool chosen.
class PickTest : public ::testing::Test {
protected:
    void SetUp() override {
        // MakeRecipe(80, 60, 3) gives the 80 x 60 image that every ScreenOf corner refers to.
        ASSERT_TRUE(f.Open(f.Write("map.jpg", "JPEG", MakeRecipe(80, 60, 3))));
        f.frame().RunCommand(ID_PICK_POINT);
        ASSERT_EQ(f.manager().toolRegistry->toolMode, ToolPickPoint);
    }
    CCorrectDlg& pane() { return *f.frame().CorrectPane(); }
    CMapImageCorrect& model() { return f.manager().correction; }
    // Where the view shows the corner (px, py) of the image's pixel grid.
    QPoint ScreenOf(int px, int py) {
        // Pixel corner to survey coordinates to screen, the same path a drawn point takes.
        const Coordinate s = model().PixelToSurvey(px, py);
        const ScreenPoint p = f.manager().SurveyToScreen(s.x, s.y);
        return QPoint(p.x, p.y);
    }
    bool Enabled(uint32_t id) {
        // Refreshes the actions from the current state before isEnabled is read.
        f.frame().UpdateCommandUI();
        return f.frame().CommandAction(id)->isEnabled();
    }

    FrameFixture f;
};
}  // namespace

// Before any point exists, the boundary command is on and export is off. A click at corner (20,
// 30) opens the point dialog with those pixels, an empty name and zero coordinates. The accepted
// point makes this a control-point correction, which turns boundary off and export on.
TEST_F(PickTest, AClickOnTheImageOpensTheDialogWithThePixelAndAddsThePoint) {
    EXPECT_TRUE(Enabled(ID_BOUNDARY));
    EXPECT_FALSE(Enabled(ID_FILE_EXPORT));
    QStringList shown;
    ModalAnswer<PointDlg> answer([&](PointDlg& dlg) {
        // Assumes the ids from IDC_NAME to IDC_EAST are consecutive, in the order name, pixel x,
        // pixel y, north, east, as the expected list shows.
        for (int id = PointDlg::IDC_NAME; id <= PointDlg::IDC_EAST; ++id)
            shown << dlg.Field(id)->text();
        dlg.Field(PointDlg::IDC_NAME)->setText(QString::fromUtf8("桥头"));
        dlg.Field(PointDlg::IDC_NORTH)->setText("3512.5");
        dlg.Field(PointDlg::IDC_EAST)->setText("812.25");
        dlg.accept();
    });
    f.Click(ScreenOf(20, 30));
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(shown, QStringList({"", "20", "30", "0.000", "0.000"}));

    EXPECT_EQ(model().correctType, CorrectTypeControlPoint);
    ASSERT_EQ(model().points.size(), 1u);
    EXPECT_EQ(model().points[0].name, "桥头");
    EXPECT_EQ(pane().Table()->rowCount(), 1);
    // The stored line is serial 1, the name, pixel x and y, north and east with three decimals,
    // then two zero values.
    EXPECT_EQ(PointLines(model().gclPath),
              std::vector<std::string>{"CTRLPOINT:1,桥头,20,30,3512.500,812.250,0.000,0.000,"});
    // Assumes the pane's button ids from IDC_MODIFY to IDC_COMPUTE are consecutive.
    for (int id = CCorrectDlg::IDC_MODIFY; id <= CCorrectDlg::IDC_COMPUTE; ++id)
        EXPECT_TRUE(pane().Button(id)->isEnabled()) << id;
    EXPECT_FALSE(Enabled(ID_BOUNDARY));
    EXPECT_TRUE(Enabled(ID_FILE_EXPORT));
}

// Corner (80, 60), the far corner of an 80 x 60 grid, still opens the dialog. Cancelling it adds
// no point and leaves the type as none.
TEST_F(PickTest, TheFarEdgesCountAsOnTheImage) {
    int px = -1, py = -1;
    ModalAnswer<PointDlg> answer([&](PointDlg& dlg) {
        px = dlg.Field(PointDlg::IDC_PIXEL_X)->text().toInt();
        py = dlg.Field(PointDlg::IDC_PIXEL_Y)->text().toInt();
        dlg.reject();
    });
    f.Click(ScreenOf(80, 60));
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(px, 80);
    EXPECT_EQ(py, 60);
    EXPECT_TRUE(model().points.empty()) << "cancelled";
    EXPECT_EQ(pane().Table()->rowCount(), 0);
    EXPECT_EQ(model().correctType, CorrectTypeNone);
}

TEST_F(PickTest, AClickBesideTheImageDoesNothing) {
    ModalAnswer<QDialog> any([](QDialog& d) { d.reject(); });
    // Each point lies just outside one side of the grid (x -3, y 64, x 85, y -2). A ModalAnswer
    // for any QDialog would catch a dialog if one opened.
    for (QPoint p : {ScreenOf(-3, 30), ScreenOf(40, 64), ScreenOf(85, 10), ScreenOf(40, -2)}) {
        f.Click(p);
        // Gives a dialog the chance to open before the count is checked.
        QApplication::processEvents();
    }
    EXPECT_EQ(any.answered(), 0);
    EXPECT_TRUE(model().points.empty());
}

// The boundary dialog starts with the pixel grid as its extent. Entering 1000 to 1800 east-west
// and 5000 to 5600 north-south gives a scale of 800 / 80 = 10 and 600 / 60 = 10. That scale shows
// in status pane 5, and the table lists two corner rows. Afterwards pick is off and compute is
// off.
TEST_F(PickTest, TheBoundaryCommandTiesTheImageAndPickingStops) {
    QStringList shown;
    ModalAnswer<BoundaryDlg> answer([&](BoundaryDlg& dlg) {
        for (int id : {BoundaryDlg::IDC_WEST, BoundaryDlg::IDC_NORTH, BoundaryDlg::IDC_EAST,
                       BoundaryDlg::IDC_SOUTH})
            shown << dlg.Field(id)->text();
        dlg.Field(BoundaryDlg::IDC_WEST)->setText("1000");
        dlg.Field(BoundaryDlg::IDC_NORTH)->setText("5600");
        dlg.Field(BoundaryDlg::IDC_EAST)->setText("1800");
        dlg.Field(BoundaryDlg::IDC_SOUTH)->setText("5000");
        dlg.accept();
    });
    f.frame().RunCommand(ID_BOUNDARY);
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(shown, QStringList({"0.000", "60.000", "80.000", "0.000"})) << "the pixel grid";
    EXPECT_EQ(model().correctType, CorrectTypeBoundary);
    EXPECT_EQ(model().west, 1000);
    EXPECT_EQ(model().north, 5600);
    EXPECT_EQ(pane().Table()->rowCount(), 2) << "the corners";
    EXPECT_NE(ReadFileBytes(model().gclPath).find("CORRECTTYPE:BOUNDARY"), std::string::npos);
    EXPECT_EQ(f.frame().PaneText(5), QString::fromUtf8("基础比例:10.000000, 10.000000"));
    EXPECT_FALSE(Enabled(ID_PICK_POINT));
    EXPECT_TRUE(Enabled(ID_BOUNDARY));
    EXPECT_TRUE(pane().Button(CCorrectDlg::IDC_MODIFY)->isEnabled());
    EXPECT_FALSE(pane().Button(CCorrectDlg::IDC_COMPUTE)->isEnabled());

    // The pick tool, still chosen, no longer picks on the boundary-corrected image.
    ModalAnswer<QDialog> any([](QDialog& d) { d.reject(); });
    // The same click that added a point before now opens nothing, and the two corner points stay.
    f.Click(ScreenOf(20, 30));
    QApplication::processEvents();
    EXPECT_EQ(any.answered(), 0);
    EXPECT_EQ(model().points.size(), 2u);
}

// Cancelling leaves the type as none and north at the pixel height 60, and it writes no .GCL file.
TEST_F(PickTest, ACancelledBoundaryChangesNothing) {
    ModalAnswer<BoundaryDlg> answer([](BoundaryDlg& dlg) { dlg.reject(); });
    f.frame().RunCommand(ID_BOUNDARY);
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(model().correctType, CorrectTypeNone);
    EXPECT_EQ(model().north, 60);
    EXPECT_FALSE(PathExists(model().gclPath));
}
