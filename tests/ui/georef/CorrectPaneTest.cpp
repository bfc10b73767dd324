/*
 * Tests of the control-point pane (CCorrectDlg) in a shown main window with an 80 x 60 JPEG open.
 * They cover its headers in both languages, adding, deleting, modifying, swapping and clearing
 * rows, rebuilding the model from the rows, which buttons each correction type enables, the
 * progress timer, the layout, and the keys it swallows. Points enter through AddPicked, which sets
 * control-point correction before adding, as the pick tool does. Many tests then read back the
 * table, the model and the .GCL at model().gclPath, so all three must agree after each edit.
 * ModalAnswer answers modal dialogs and RecordedMessageBoxes records message boxes.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "app/OutputWnd.h"
#include "georef/ui/CorrectBoundaryDlg.h"
#include "georef/ui/CorrectControlPointDlg.h"
#include "georef/ui/CorrectDlg.h"
#include "platform/FileSystem.h"
#include "platform/LenientNumber.h"
#include "platform/TextTable.h"
#include "support/LanguageGuard.h"
#include "ui/UiTestSupport.h"
#include "ui/georef/GeorefUiSupport.h"

namespace {
using Pane = CCorrectDlg;
// Fixes the order of the button vectors compared below: Modify, Delete, Clear, Swap, Compute.
constexpr int kButtons[5] = {Pane::IDC_MODIFY, Pane::IDC_DELETE, Pane::IDC_CLEAR, Pane::IDC_SWAP,
                             Pane::IDC_COMPUTE};

// measured holds north in x and east in y, as the rebuild test shows by reading measured.x back
// from the north column; used defaults to 1, a ticked row.
ImageCorrectPoint Pt(const char* name, int px, int py, double north, double east, int used = 1) {
    ImageCorrectPoint p;
    p.used = used;
    p.name = name;
    p.pixelX = px;
    p.pixelY = py;
    p.measured = {north, east, 0};
    return p;
}

// A shown main window with a 80 x 60 JPEG image open, and its control-point pane.
class PaneTest : public ::testing::Test {
protected:
    // No correction file is written here, so the pane starts with no rows.
    void SetUp() override {
        path = f.Write("map.jpg", "JPEG", MakeRecipe(80, 60, 3));
        ASSERT_TRUE(f.Open(path));
    }
    Pane& pane() { return *f.frame().CorrectPane(); }
    CMapImageCorrect& model() { return f.manager().correction; }
    QString Cell(int row, int column) { return pane().Table()->item(row, column)->text(); }
    QStringList Column(int column) {
        QStringList texts;
        for (int r = 0; r < pane().Table()->rowCount(); ++r) texts << Cell(r, column);
        return texts;
    }
    // Picked points, as the pick tool adds them.
    void AddPicked(std::initializer_list<ImageCorrectPoint> points) {
        model().correctType = CorrectTypeControlPoint;
        pane().UpdateButtons();
        for (const ImageCorrectPoint& p : points) pane().AddPoint(true, p);
    }
    std::vector<bool> Enabled() {
        std::vector<bool> on;
        for (int id : kButtons) on.push_back(pane().Button(id)->isEnabled());
        return on;
    }
    void Select(int row) { pane().Table()->selectRow(row); }

    FrameFixture f;
    std::string path;
};
}  // namespace

// Headers, widths of 60 for the first column and 120 for the last, movable sections and whole-row
// selection are checked on the window's pane.
TEST_F(PaneTest, LivesInTheTabWithTheColumnsOfTheLanguage) {
    QTableWidget* table = pane().Table();
    EXPECT_EQ(f.frame().OutputPane()->CorrectPage(), &pane());
    ASSERT_EQ(table->columnCount(), 8);
    const char* const zh[] = {"序号",      "测量点名",  "像素坐标x", "像素坐标y",
                              "测量坐标x", "测量坐标y", "x残差",     "y残差"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(table->horizontalHeaderItem(c)->text(), QString::fromUtf8(zh[c]));
    EXPECT_EQ(table->columnWidth(0), 60);
    EXPECT_EQ(table->columnWidth(7), 120);
    EXPECT_TRUE(table->horizontalHeader()->sectionsMovable());
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);

    // A second pane on its own manager is built under English; the unique_ptr keeps it alive after
    // the guard has restored the language.
    CMapManage manager;
    std::unique_ptr<Pane> englishPane;
    {
        ProcessLanguageGuard guard;  // English for the headers made now only
        g_language = 1;
        englishPane = std::make_unique<Pane>(manager);
    }
    Pane& english = *englishPane;
    const char* const en[] = {"Serial number", "Pt name",     "Pixel.coord.x", "Pixel.coord.y",
                              "Geo.coord.x",   "Geo.coord.y", "HRMS",          "VRMS"};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(english.Table()->horizontalHeaderItem(c)->text(), en[c]);
}

// Each appended row's serial is the row count after appending. A, B and C get 1, 2 and 3; deleting
// B leaves 1 and 3; D then becomes row 3 and also gets 3. Only ReloadFromModel renumbers the rows
// as 1, 2, 3.
TEST_F(PaneTest, SerialNumbersCountRowsWhenAppendedAndAreNotRenumbered) {
    AddPicked({Pt("A", 1, 2, 10, 20), Pt("B", 3, 4, 30, 40), Pt("C", 5, 6, 50, 60)});
    Select(1);
    pane().OnDelete();
    pane().AddPoint(true, Pt("D", 7, 8, 70, 80));
    EXPECT_EQ(Column(Pane::ColSerial), QStringList({"1", "3", "3"}));
    EXPECT_EQ(Column(Pane::ColName), QStringList({"A", "C", "D"}));
    ASSERT_EQ(model().points.size(), 3u);
    EXPECT_EQ(model().points[2].name, "D");
    EXPECT_EQ(PointLines(model().gclPath),
              (std::vector<std::string>{"CTRLPOINT:1,A,1,2,10.000,20.000,0.000,0.000,",
                                        "CTRLPOINT:1,C,5,6,50.000,60.000,0.000,0.000,",
                                        "CTRLPOINT:1,D,7,8,70.000,80.000,0.000,0.000,"}));
    pane().ReloadFromModel();
    EXPECT_EQ(Column(Pane::ColSerial), QStringList({"1", "2", "3"}));
}

// 4123456.78951 is shown rounded to 4123456.790. A rebuild reads the shown text, so the model then
// holds 4123456.79; the unticked B row becomes used 0, and the residual cells stay empty until a
// compute.
TEST_F(PaneTest, RowsShowThreeDecimalsAndRebuildTakesWhatTheyShow) {
    AddPicked({Pt("A", 1, 2, 4123456.78951, -0.25), Pt("B", 3, 4, 30, 40, 0)});
    EXPECT_EQ(Cell(0, Pane::ColNorth), "4123456.790");
    EXPECT_EQ(Cell(0, Pane::ColEast), "-0.250");
    EXPECT_EQ(pane().Table()->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(pane().Table()->item(1, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Cell(0, Pane::ColResidualX), "");
    pane().RebuildModelFromRows();
    EXPECT_DOUBLE_EQ(model().points[0].measured.x, 4123456.79);
    EXPECT_EQ(model().points[1].used, 0);
}

// Each of the first four rows loses one of pixel x, pixel y, north or east and is stored as unused
// though ticked. E, unticked in the model but ticked in the table, becomes used. The empty north
// reads as 0, and the name is kept.
TEST_F(PaneTest, RowsWithAnEmptyCellAreStoredAsUnusedWhateverTheirCheckBox) {
    AddPicked({Pt("A", 1, 2, 10, 20), Pt("B", 3, 4, 30, 40), Pt("C", 5, 6, 50, 60),
               Pt("D", 7, 8, 70, 80), Pt("E", 9, 9, 90, 90, 0)});
    QTableWidget* t = pane().Table();
    t->item(0, Pane::ColPixelX)->setText("");
    t->item(1, Pane::ColPixelY)->setText("");
    t->item(2, Pane::ColNorth)->setText("");
    t->item(3, Pane::ColEast)->setText("");
    t->item(4, 0)->setCheckState(Qt::Checked);  // ticking only changes the table
    EXPECT_EQ(model().points[4].used, 0);
    pane().RebuildModelFromRows();
    std::vector<int> used;
    for (const ImageCorrectPoint& p : model().points) used.push_back(p.used);
    EXPECT_EQ(used, (std::vector<int>{0, 0, 0, 0, 1}));
    EXPECT_EQ(model().points[2].measured.x, 0);
    EXPECT_EQ(model().points[2].name, "C");
}

// Row 1 gets a residual text and an unticked box, and row 0 is unticked too, to show what the
// modify and its reload keep and what they reset.
TEST_F(PaneTest, ModifyOpensTheSelectedRowOnDoubleClickAndReplacesThePoint) {
    AddPicked({Pt("A", 1, 2, 10, 20), Pt("B", 3, 4, 30, 40)});
    pane().Table()->item(1, Pane::ColResidualX)->setText("0.5");
    pane().Table()->item(1, 0)->setCheckState(Qt::Unchecked);
    pane().Table()->item(0, 0)->setCheckState(Qt::Unchecked);  // another row, table only
    QStringList shown;
    ModalAnswer<CCorrectControlPointDlg> answer([&](CCorrectControlPointDlg& dlg) {
        // Relies on the dialog's field ids being consecutive from IDC_NAME to IDC_EAST: name,
        // pixel x, pixel y, north, east.
        for (int id = CCorrectControlPointDlg::IDC_NAME; id <= CCorrectControlPointDlg::IDC_EAST;
             ++id)
            shown << dlg.Field(id)->text();
        dlg.Field(CCorrectControlPointDlg::IDC_EAST)->setText("99.12345");
        dlg.accept();
    });
    Select(1);
    QTableWidget* t = pane().Table();
    const QRect cell = t->visualItemRect(t->item(1, Pane::ColName));
    // The single click selects the row and focuses the table before the double click opens the
    // dialog.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // The dialog ran inside the double click, whose release it took: without this release
    // the application would think the button still held, and later tests' keys ignored.
    QTest::mouseRelease(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    ASSERT_EQ(answer.answered(), 1);
    // The dialog is filled from the row's texts, so its coordinates have three decimals.
    EXPECT_EQ(shown, QStringList({"B", "3", "4", "30.000", "40.000"}));
    const ImageCorrectPoint& p = model().points[1];
    // The model keeps the full 99.12345 and a reset residual. The row and the file show 99.123,
    // and the used flag comes from the row's unticked box.
    EXPECT_EQ(p.used, 0) << "from the row's check box";
    EXPECT_DOUBLE_EQ(p.measured.y, 99.12345);
    EXPECT_EQ(p.residual.x, 0);
    EXPECT_EQ(Cell(1, Pane::ColEast), "99.123");
    EXPECT_EQ(Cell(1, Pane::ColResidualX), "") << "rows reloaded";
    EXPECT_EQ(PointLines(model().gclPath)[1], "CTRLPOINT:0,B,3,4,30.000,99.123,0.000,0.000,");
    EXPECT_EQ(pane().Table()->item(0, 0)->checkState(), Qt::Unchecked) << "not lost by the reload";
    // A rebuild takes the value as the row shows it.
    pane().RebuildModelFromRows();
    EXPECT_DOUBLE_EQ(model().points[1].measured.y, 99.123);
}

// Neither an empty table nor a table with no selection may open a dialog; processEvents lets any
// queued dialog show before the count is read.
TEST_F(PaneTest, ModifyWithoutSelectionOrRowsDoesNothing) {
    ModalAnswer<QDialog> any([](QDialog& d) { d.reject(); });
    pane().OnModify();  // no rows
    AddPicked({Pt("A", 1, 2, 10, 20)});
    pane().Table()->clearSelection();
    pane().OnModify();
    QApplication::processEvents();
    EXPECT_EQ(any.answered(), 0);
}

// Without a selection, Delete warns once with the caption Warning and an exclamation icon, and
// changes neither rows nor points.
TEST_F(PaneTest, DeleteWithoutSelectionWarnsAndChangesNothing) {
    AddPicked({Pt("A", 1, 2, 10, 20), Pt("B", 3, 4, 30, 40)});
    pane().Table()->clearSelection();
    RecordedMessageBoxes boxes;
    pane().OnDelete();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "请选中控制点再删除!");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Warning");
    EXPECT_EQ(boxes.Boxes()[0].icon, MbIcon::Exclamation);
    EXPECT_EQ(pane().Table()->rowCount(), 2);
    EXPECT_EQ(model().points.size(), 2u);
}

// Deleting the only row rewrites the file with no correction type, while Clear removes the file;
// the correction type becomes none and all buttons turn off.
TEST_F(PaneTest, DeletingTheLastRowLeavesNoCorrectionInTheModelAndTheFile) {
    AddPicked({Pt("A", 1, 2, 10, 20)});
    Select(0);
    pane().OnDelete();
    EXPECT_EQ(model().correctType, CorrectTypeNone);
    EXPECT_EQ(Enabled(), std::vector<bool>(5, false));
    EXPECT_NE(ReadFileBytes(model().gclPath).find("CORRECTTYPE:NULL"), std::string::npos);
}

// Cancel on the question leaves the rows and the file. OK empties the table and model, deletes the
// .GCL, and resets pane 5 to its label with no ratio.
TEST_F(PaneTest, ClearAsksFirstAndDeletesTheCorrectionFile) {
    AddPicked({Pt("A", 1, 2, 10, 20), Pt("B", 3, 4, 30, 40)});
    {
        RecordedMessageBoxes boxes(MbResult::Cancel);
        pane().OnClear();
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "确定删除所有像素控制点？");
        EXPECT_EQ(boxes.Boxes()[0].icon, MbIcon::Question);
        EXPECT_EQ(boxes.Boxes()[0].buttons, MbButtons::OkCancel);
        EXPECT_EQ(pane().Table()->rowCount(), 2);
        EXPECT_TRUE(PathExists(model().gclPath));
    }
    RecordedMessageBoxes boxes(MbResult::Ok);
    pane().OnClear();
    EXPECT_EQ(pane().Table()->rowCount(), 0);
    EXPECT_TRUE(model().points.empty());
    EXPECT_FALSE(PathExists(model().gclPath));
    EXPECT_EQ(model().correctType, CorrectTypeNone);
    EXPECT_EQ(Enabled(), std::vector<bool>(5, false));
    EXPECT_EQ(f.frame().PaneText(5), QString::fromUtf8("基础比例"));
}

// The georeferenced HFA image opens with a boundary shown as two corner rows. After an OK on
// Clear, the type is unchanged and only Modify and Clear stay enabled, yet clicking Modify opens
// no dialog.
TEST_F(PaneTest, ClearOnAnImgImageKeepsItsCorrectionAndModifyThenDoesNothing) {
    const ImageRecipe recipe = Georeferenced(MakeRecipe(60, 40, 1), {1000, 2, 0, 5000, 0, -2});
    ASSERT_TRUE(f.Open(f.Write("sheet.img", "HFA", recipe)));
    const int32_t type = model().correctType;
    EXPECT_EQ(pane().Table()->rowCount(), 2) << "the boundary's corners";
    RecordedMessageBoxes boxes(MbResult::Ok);
    pane().OnClear();
    EXPECT_EQ(model().correctType, type);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, true, false, false}));
    ModalAnswer<QDialog> any([](QDialog& d) { d.reject(); });
    pane().Button(Pane::IDC_MODIFY)->click();
    QApplication::processEvents();
    EXPECT_EQ(any.answered(), 0);
}

// Swap exchanges the north and east values in the rows, the model and the file, leaving residual
// cells as they are; a second swap brings the first values back.
TEST_F(PaneTest, SwapTwiceRestoresRowsAndModel) {
    AddPicked({Pt("A", 1, 2, 10.5, 20.25), Pt("B", 3, 4, 30, 40)});
    pane().Table()->item(0, Pane::ColResidualX)->setText("0.100");
    pane().OnSwap();
    EXPECT_EQ(Column(Pane::ColNorth), QStringList({"20.250", "40.000"}));
    EXPECT_EQ(Column(Pane::ColEast), QStringList({"10.500", "30.000"}));
    EXPECT_EQ(Cell(0, Pane::ColResidualX), "0.100") << "residuals stay";
    EXPECT_DOUBLE_EQ(model().points[0].measured.x, 20.25);
    EXPECT_EQ(PointLines(model().gclPath)[1], "CTRLPOINT:1,B,3,4,40.000,30.000,0.000,0.000,");
    pane().OnSwap();
    EXPECT_EQ(Column(Pane::ColNorth), QStringList({"10.500", "30.000"}));
    EXPECT_DOUBLE_EQ(model().points[0].measured.y, 20.25);
}

// SetBoundary takes west, north, east and south, as the second swap's values show. A swap
// exchanges west with south and north with east. Pane 5 then shows (north - south) / height = (300
// - 100) / 60 and (east - west) / width = (900 - 500) / 80, each with six decimals.
TEST_F(PaneTest, SwapTwiceInBoundaryModeRestoresTheRectangle) {
    model().SetBoundary(100, 900, 300, 500);
    pane().ReloadFromModel();
    pane().UpdateButtons();
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, true, false, false}));
    const QStringList north = Column(Pane::ColNorth);
    pane().OnSwap();
    EXPECT_EQ(model().west, 500);
    EXPECT_EQ(model().north, 300);
    EXPECT_EQ(model().east, 900);
    EXPECT_EQ(model().south, 100);
    EXPECT_EQ(Column(Pane::ColEast), north);
    EXPECT_EQ(f.frame().PaneText(5).toStdString(),
              "基础比例:" + FormatFixed(200.0 / 60, 6) + ", " + FormatFixed(400.0 / 80, 6));
    pane().OnSwap();
    EXPECT_EQ(model().west, 100);
    EXPECT_EQ(model().north, 900);
    EXPECT_EQ(model().east, 300);
    EXPECT_EQ(model().south, 500);
    EXPECT_EQ(Column(Pane::ColNorth), north);
    EXPECT_NE(ReadFileBytes(model().gclPath).find("CORRECTTYPE:BOUNDARY"), std::string::npos);
}

// The dialog shows west, north, east and south with three decimals, and the file stores 1100 with
// ten. The new ratios are (900 - 500) / 60 and (1100 - 100) / 80.
TEST_F(PaneTest, ModifyInBoundaryModeEditsTheBoundary) {
    model().SetBoundary(100, 900, 300, 500);
    pane().ReloadFromModel();
    QStringList shown;
    ModalAnswer<CCorrectBoundaryDlg> answer([&](CCorrectBoundaryDlg& dlg) {
        for (int id : {CCorrectBoundaryDlg::IDC_WEST, CCorrectBoundaryDlg::IDC_NORTH,
                       CCorrectBoundaryDlg::IDC_EAST, CCorrectBoundaryDlg::IDC_SOUTH})
            shown << dlg.Field(id)->text();
        dlg.Field(CCorrectBoundaryDlg::IDC_EAST)->setText("1100");
        dlg.accept();
    });
    pane().OnModify();
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(shown, QStringList({"100.000", "900.000", "300.000", "500.000"}));
    EXPECT_EQ(model().east, 1100);
    EXPECT_EQ(model().correctType, CorrectTypeBoundary);
    EXPECT_NE(ReadFileBytes(model().gclPath).find("1100.0000000000"), std::string::npos);
    EXPECT_EQ(f.frame().PaneText(5).toStdString(),
              "基础比例:" + FormatFixed(400.0 / 60, 6) + ", " + FormatFixed(1000.0 / 80, 6));
}

// Correction none enables nothing, control points enable all five buttons, and a boundary enables
// only Modify and Clear.
TEST_F(PaneTest, ButtonsFollowTheImageAndTheCorrectionType) {
    struct Case {
        int32_t type;
        std::vector<bool> on;  // Modify, Delete, Clear, Swap, Compute
    };
    const Case cases[] = {{CorrectTypeNone, {false, false, false, false, false}},
                          {CorrectTypeControlPoint, {true, true, true, true, true}},
                          {CorrectTypeBoundary, {true, false, true, false, false}}};
    for (const Case& c : cases) {
        model().correctType = c.type;
        pane().UpdateButtons();
        EXPECT_EQ(Enabled(), c.on) << "type " << c.type;
    }
    // A failed open leaves no image: nothing to edit.
    model().correctType = CorrectTypeControlPoint;
    // The failed open leaves no image, so the buttons go off and the rows go away even though the
    // type is still control point.
    EXPECT_FALSE(f.Open(f.dir.File("missing.jpg")));
    EXPECT_EQ(Enabled(), std::vector<bool>(5, false));
    EXPECT_EQ(pane().Table()->rowCount(), 0);
}

// Each tick while busy adds 10, and the tick after 90 wraps to 0. Eleven ticks therefore give 10
// through 90, then 0, then 10. A tick when not busy resets the bar to 0.
TEST_F(PaneTest, TimerPulsesTheProgressBarWhileBusy) {
    QProgressBar* bar = f.frame().ProgressPane();
    pane().busy->store(1);
    std::vector<int> values;
    for (int i = 0; i < 11; ++i) {
        pane().OnTimer(Pane::kProgressTimer);
        values.push_back(bar->value());
    }
    EXPECT_EQ(values, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 10}));
    pane().busy->store(0);
    pane().OnTimer(Pane::kProgressTimer);
    EXPECT_EQ(bar->value(), 0);
}

// At 700 x 260, the buttons stack at the right with 6-pixel gaps starting at y 6. The table starts
// at (6, 6) and is 700 - bw - 18 wide: three 6-pixel margins plus the button column. The summary
// line sits below the table inside the bottom margin.
TEST_F(PaneTest, LayoutFollowsTheSizeOnlyWhenWiderThan300) {
    Pane& p = pane();
    p.resize(700, 260);
    const int bw = p.Button(Pane::IDC_MODIFY)->width();
    int y = 6;
    for (int id : kButtons) {
        const QRect g = p.Button(id)->geometry();
        EXPECT_EQ(g.topLeft(), QPoint(700 - bw - 6, y)) << id;
        EXPECT_EQ(g.width(), bw);
        y += g.height() + 6;
    }
    const QRect table = p.Table()->geometry();
    EXPECT_EQ(table.topLeft(), QPoint(6, 6));
    EXPECT_EQ(table.width(), 700 - bw - 18);
    const QRect line = p.SummaryLine()->geometry();
    EXPECT_GT(line.top(), table.bottom());
    EXPECT_LE(line.bottom(), 260 - 6);

    // At 300 wide, nothing moves, since the layout follows only sizes wider than 300.
    p.resize(300, 200);
    EXPECT_EQ(p.Table()->geometry(), table);
    EXPECT_EQ(p.Button(Pane::IDC_COMPUTE)->x(), 700 - bw - 6);
}

// Return, Enter and Escape are sent to the focused Modify button and to the pane, which accepts
// them. Key clicks on the table follow. None may open a dialog, hide the pane or remove the row.
TEST_F(PaneTest, ReturnAndEscapeAreSwallowed) {
    AddPicked({Pt("A", 1, 2, 10, 20)});
    Select(0);
    ModalAnswer<QDialog> any([](QDialog& d) { d.reject(); });
    pane().Button(Pane::IDC_MODIFY)->setFocus();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(pane().Button(Pane::IDC_MODIFY), &press);
        QKeyEvent onPane(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&pane(), &onPane);
        EXPECT_TRUE(onPane.isAccepted()) << key;
    }
    QTest::keyClick(pane().Table(), Qt::Key_Escape);
    QTest::keyClick(pane().Table(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(any.answered(), 0);
    EXPECT_TRUE(pane().isVisible());
    EXPECT_EQ(pane().Table()->rowCount(), 1);
}
