// Nothing the user entered in the control-point pane is lost without a word: foreign names
// survive every save, and a correction file that cannot be saved is reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>

#include "app/Application.h"
#include "app/CommandIds.h"
#include "georef/ui/ControlPointCommands.h"
#include "georef/ui/CorrectBoundaryDlg.h"
#include "georef/ui/CorrectControlPointDlg.h"
#include "georef/ui/CorrectDlg.h"
#include "platform/FileSystem.h"
#include "platform/TextTable.h"
#include "ui/UiTestSupport.h"
#include "ui/georef/GeorefUiSupport.h"

namespace {
using Pane = CCorrectDlg;
using PointDlg = CCorrectControlPointDlg;

// "地图" as a GBK file name, and a correction file written on a Chinese Windows system: the
// names "控制点" and "水塔" in GBK, two used points that the fit matches exactly.
const std::string kGbkMap = "\xB5\xD8\xCD\xBC";
const std::string kGbkGcl =
    "PIXELSIZE:100, 50,\r\n"
    "CORRECTTYPE:CONTROLPOINT\r\n"
    "CTRLPOINT:1,\xBF\xD8\xD6\xC6\xB5\xE3,0,0,1000.000,5000.000,0.000,0.000,\r\n"
    "CTRLPOINT:1,\xCB\xAE\xCB\xFE,100,0,1000.000,5100.000,0.000,0.000,\r\n";

QStringList Names(Pane& pane) {
    QStringList names;
    for (int r = 0; r < pane.Table()->rowCount(); ++r)
        names << pane.Table()->item(r, Pane::ColName)->text();
    return names;
}

class SafetyTest : public ::testing::Test {
protected:
    Pane& pane() { return *f.frame().CorrectPane(); }
    CMapImageCorrect& model() { return f.manager().correction; }
    // Opens an image under a GBK file name with its GBK correction file.
    void OpenGbkImage() {
        path = f.dir.File(kGbkMap + ".tif");
        ASSERT_TRUE(WriteTestImage(path, "GTiff", MakeRecipe(100, 50, 3)));
        ASSERT_TRUE(WriteFileBytes(path + ".GCL", kGbkGcl));
        ASSERT_TRUE(f.Open(path));
    }
    FrameFixture f;
    std::string path;
};
}  // namespace

TEST_F(SafetyTest, AGbkCorrectionFileShowsItsNamesAndSurvivesSwapTwiceByteForByte) {
    OpenGbkImage();
    EXPECT_EQ(f.manager().imagePath, path);
    EXPECT_EQ(Names(pane()), QStringList({QString::fromUtf8("控制点"), QString::fromUtf8("水塔")}));
    pane().OnSwap();
    EXPECT_EQ(PointLines(path + ".GCL")[0],
              "CTRLPOINT:1,\xBF\xD8\xD6\xC6\xB5\xE3,0,0,5000.000,1000.000,0.000,0.000,");
    pane().OnSwap();
    EXPECT_EQ(ReadFileBytes(path + ".GCL"), kGbkGcl);
}

TEST_F(SafetyTest, ANameThatFitsNoCharsetKeepsItsBytesThroughEveryEdit) {
    const std::string image = f.Write("map.jpg", "JPEG", MakeRecipe(80, 60, 3));
    ASSERT_TRUE(WriteFileBytes(image + ".GCL",
                               "PIXELSIZE:80, 60,\r\nCORRECTTYPE:CONTROLPOINT\r\n"
                               "CTRLPOINT:1,P\x80\xFF,1,2,10.000,20.000,0.000,0.000,\r\n"
                               "CTRLPOINT:1,B,3,4,30.000,40.000,0.000,0.000,\r\n"));
    ASSERT_TRUE(f.Open(image));
    // Modify the first point's coordinates, leaving the name as shown (with replacement marks).
    pane().Table()->selectRow(0);
    ModalAnswer<PointDlg> answer([](PointDlg& dlg) {
        dlg.Field(PointDlg::IDC_NORTH)->setText("11");
        dlg.accept();
    });
    pane().OnModify();
    ASSERT_EQ(answer.answered(), 1);
    pane().OnSwap();
    pane().Table()->selectRow(1);
    pane().OnDelete();
    EXPECT_EQ(PointLines(image + ".GCL"),
              std::vector<std::string>{"CTRLPOINT:1,P\x80\xFF,1,2,20.000,11.000,0.000,0.000,"});
    EXPECT_EQ(ReadFileBytes(image + ".GCL").find("\xEF\xBF\xBD"), std::string::npos);
}

// The correction file's place is taken by a folder: every path that saves says so, with the
// file's path, and the table keeps what the user entered.
TEST_F(SafetyTest, ASaveThatFailsIsReportedOnEveryEditingPath) {
    const std::string image = f.Write("map.jpg", "JPEG", MakeRecipe(80, 60, 3));
    ASSERT_TRUE(f.Open(image));
    const std::string gcl = image + ".GCL";
    ASSERT_TRUE(CreateOneDirectory(gcl));
    RecordedMessageBoxes boxes(MbResult::Ok);
    size_t seen = 0;
    // The warnings since the last call; each must name the file.
    auto newWarnings = [&] {
        const std::vector<std::string> texts = boxes.Texts();
        std::vector<std::string> fresh(texts.begin() + seen, texts.end());
        seen = texts.size();
        return fresh;
    };
    auto expectSaveWarning = [&](const char* step) {
        SCOPED_TRACE(step);
        const std::vector<std::string> fresh = newWarnings();
        ASSERT_FALSE(fresh.empty());
        EXPECT_NE(fresh.back().find(gcl), std::string::npos) << fresh.back();
        EXPECT_NE(fresh.back().find("未能"), std::string::npos) << fresh.back();
    };

    // Pick: the dialog is confirmed; the point stays in the table and the model.
    for (const char* north : {"10", "30"}) {
        ModalAnswer<PointDlg> answer([north](PointDlg& dlg) {
            dlg.Field(PointDlg::IDC_NAME)->setText("P");
            dlg.Field(PointDlg::IDC_NORTH)->setText(north);
            dlg.Field(PointDlg::IDC_EAST)->setText("20");
            dlg.accept();
        });
        const Coordinate s = model().PixelToSurvey(10, 10);
        const ScreenPoint p = f.manager().SurveyToScreen(s.x, s.y);
        PickControlPoint(f.manager(), pane(), p.x, p.y);
        ASSERT_EQ(answer.answered(), 1);
        expectSaveWarning("pick");
    }
    EXPECT_EQ(pane().Table()->rowCount(), 2);
    EXPECT_EQ(model().points.size(), 2u);

    pane().Table()->selectRow(0);
    ModalAnswer<PointDlg> modify([](PointDlg& dlg) {
        dlg.Field(PointDlg::IDC_NORTH)->setText("15");
        dlg.accept();
    });
    pane().OnModify();
    expectSaveWarning("modify");
    EXPECT_EQ(pane().Table()->item(0, Pane::ColNorth)->text(), "15.000");

    pane().OnSwap();
    expectSaveWarning("swap");
    EXPECT_EQ(pane().Table()->item(0, Pane::ColNorth)->text(), "20.000");

    pane().Table()->selectRow(1);
    pane().OnDelete();
    expectSaveWarning("delete");
    EXPECT_EQ(pane().Table()->rowCount(), 1);

    pane().OnClear();
    {
        SCOPED_TRACE("clear");
        const std::vector<std::string> fresh = newWarnings();
        ASSERT_EQ(fresh.size(), 2u);  // the question, then the warning
        EXPECT_EQ(fresh[0], Tr(txt::kConfirmClearPoints));
        EXPECT_NE(fresh[1].find(gcl), std::string::npos) << fresh[1];
    }

    ModalAnswer<CCorrectBoundaryDlg> boundary([](CCorrectBoundaryDlg& dlg) {
        dlg.Field(CCorrectBoundaryDlg::IDC_NORTH)->setText("900");
        dlg.Field(CCorrectBoundaryDlg::IDC_SOUTH)->setText("800");
        dlg.Field(CCorrectBoundaryDlg::IDC_WEST)->setText("100");
        dlg.Field(CCorrectBoundaryDlg::IDC_EAST)->setText("200");
        dlg.accept();
    });
    f.frame().RunCommand(ID_BOUNDARY);
    ASSERT_EQ(boundary.answered(), 1);
    expectSaveWarning("boundary");
    EXPECT_EQ(model().correctType, CorrectTypeBoundary);
    EXPECT_DOUBLE_EQ(model().north, 900);

    // Once the folder is gone, saving works again and says nothing.
    ASSERT_EQ(rmdir(gcl.c_str()), 0);
    pane().OnSwap();
    EXPECT_TRUE(newWarnings().empty());
    EXPECT_TRUE(PathExists(gcl) && !PathIsDirectory(gcl));
}

TEST_F(SafetyTest, DeleteTakesEverySelectedRowAfterOneQuestion) {
    ASSERT_TRUE(f.Open(f.Write("map.jpg", "JPEG", MakeRecipe(80, 60, 3))));
    model().correctType = CorrectTypeControlPoint;
    for (const char* name : {"A", "B", "C", "D"}) {
        ImageCorrectPoint p;
        p.name = name;
        pane().AddPoint(true, p);
    }
    auto selectRows = [&](std::initializer_list<int> rows) {
        pane().Table()->clearSelection();
        for (int r : rows)
            pane().Table()->selectionModel()->select(
                pane().Table()->model()->index(r, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    {
        RecordedMessageBoxes cancel(MbResult::Cancel);
        selectRows({0, 2});
        pane().OnDelete();
        EXPECT_EQ(cancel.Texts(), std::vector<std::string>{"确定删除选中的 2 个控制点？"});
        EXPECT_EQ(pane().Table()->rowCount(), 4);
    }
    RecordedMessageBoxes ok(MbResult::Ok);
    selectRows({0, 2, 3});
    pane().OnDelete();
    EXPECT_EQ(ok.Texts().size(), 1u);
    EXPECT_EQ(Names(pane()), QStringList({"B"}));
    EXPECT_EQ(PointLines(model().gclPath),
              std::vector<std::string>{"CTRLPOINT:1,B,0,0,0.000,0.000,0.000,0.000,"});
    // A single row still goes without a question.
    selectRows({0});
    pane().OnDelete();
    EXPECT_EQ(ok.Texts().size(), 1u);
    EXPECT_EQ(pane().Table()->rowCount(), 0);
}

TEST(PaneHeaders, EveryHeaderTextFitsItsColumnInBothLanguages) {
    for (int32_t language : {0, 1}) {
        const int32_t saved = g_language;
        g_language = language;
        CMapManage manager;
        Pane pane(manager);
        g_language = saved;
        QHeaderView* header = pane.Table()->horizontalHeader();
        const QFontMetrics metrics(header->font());
        for (int c = 0; c < Pane::ColumnCount; ++c) {
            const QString text = pane.Table()->horizontalHeaderItem(c)->text();
            EXPECT_GT(pane.Table()->columnWidth(c), metrics.horizontalAdvance(text))
                << text.toStdString();
            EXPECT_GE(pane.Table()->columnWidth(c), c == 0 ? 60 : 120);
        }
    }
}

// The same image named on the command line: Qt's decoded argument has lost the bytes, the
// process's own argument still has them.
TEST(SafetyStartUp, AGbkImageNameOnTheCommandLineOpens) {
    TempDir dir;
    const std::string path = dir.File(kGbkMap + ".bmp");
    ASSERT_TRUE(WriteTestImage(path, "BMP", MakeRecipe(20, 10, 3)));
    CTessarilApp app;
    ASSERT_TRUE(app.InitInstance({"tessaril", QString::fromLocal8Bit(path.c_str())},
                                 {"tessaril", path}));
    EXPECT_TRUE(app.MainFrame()->mapManage.IsImageLoaded());
    EXPECT_EQ(app.MainFrame()->mapManage.imagePath, path);
}
