/*
 * Tests of the control-point pane's compute job in a main window. Each fixture test writes a 40 x
 * 30 GeoTIFF with three control points, opens it, starts Compute and waits for the job to end. It
 * then checks the table, the correction files, the image left open and the message boxes recorded
 * on the way. A successful run is compared with RunComputeSequence on a headless copy of the same
 * image, so the pane must produce the same turned files as the core sequence. The other tests
 * cover a failed fit, one ticked point, an unwritable output, a path lock already held, and a
 * turned image whose correction file could not be written; the last one checks the command table's
 * job rule directly.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/CommandIds.h"
#include "app/CommandTable.h"
#include "georef/ui/CorrectDlg.h"
#include "mapview/OpenPipeline.h"
#include "output/ComputeSequence.h"
#include "platform/FileSystem.h"
#include "platform/TextTable.h"
#include "support/LanguageGuard.h"
#include "support/TurnRule.h"
#include "ui/UiTestSupport.h"
#include "ui/georef/GeorefUiSupport.h"

namespace {
using Pane = CCorrectDlg;

// Three used control points of a 40 x 30 image whose columns run south-east.
const char kSourceGcl[] =
    "PIXELSIZE:40, 30,\r\n"
    "CORRECTTYPE:CONTROLPOINT\r\n"
    "CTRLPOINT:1,A,0,0,1000.000,5000.000,0.000,0.000,\r\n"
    "CTRLPOINT:1,B,39,0,961.000,5068.000,0.000,0.000,\r\n"
    "CTRLPOINT:1,C,0,29,950.000,4972.000,0.000,0.000,\r\n";

// Checks with EXPECT rather than ASSERT because the helper returns a value; a failed write is
// recorded, but the path still comes back, so SetUp's Open is what stops the test.
std::string WriteImage(const std::string& path) {
    EXPECT_TRUE(WriteTestImage(path, "GTiff", MakeRecipe(40, 30, 3)));
    EXPECT_TRUE(WriteFileBytes(path + ".GCL", kSourceGcl));
    return path;
}

// A main window with map.tif and its three control points open.
class ComputeTest : public ::testing::Test {
protected:
    // The three-row check ensures that every CTRLPOINT line of kSourceGcl became a row before any
    // test clicks Compute.
    void SetUp() override {
        path = WriteImage(f.dir.File("map.tif"));
        ASSERT_TRUE(f.Open(path));
        ASSERT_EQ(pane().Table()->rowCount(), 3);
    }
    Pane& pane() { return *f.frame().CorrectPane(); }
    // Collects one column's texts in row order; every cell of that column must hold an item, or
    // the dereference fails.
    QStringList Column(int column) {
        QStringList texts;
        for (int r = 0; r < pane().Table()->rowCount(); ++r)
            texts << pane().Table()->item(r, column)->text();
        return texts;
    }
    // Walks the ids from IDC_MODIFY to IDC_COMPUTE inclusive, so it relies on the button ids being
    // consecutive; the tests expect five entries.
    std::vector<bool> ButtonsEnabled() {
        std::vector<bool> on;
        for (int id = Pane::IDC_MODIFY; id <= Pane::IDC_COMPUTE; ++id)
            on.push_back(pane().Button(id)->isEnabled());
        return on;
    }
    // Refreshes the command UI before reading the action, so the result reflects the current
    // state, such as a running job, rather than the last refresh.
    bool CommandEnabled(uint32_t id) {
        f.frame().UpdateCommandUI();
        return f.frame().CommandAction(id)->isEnabled();
    }

    FrameFixture f;
    std::string path;
};
}  // namespace

// Covers a run that succeeds. The click starts the job, and all five pane buttons are off until
// WaitForJobEnd returns; no message box may appear, and the first box's text is printed only on
// failure.
TEST_F(ComputeTest, ARunFillsTheResidualsWritesBothFilesAndOpensTheTurnedImage) {
    RecordedMessageBoxes boxes;
    pane().Button(Pane::IDC_COMPUTE)->click();
    EXPECT_TRUE(pane().IsJobRunning());
    EXPECT_EQ(ButtonsEnabled(), std::vector<bool>(5, false));
    ASSERT_TRUE(WaitForJobEnd(pane()));
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts()[0];

    // The source's correction file holds the fit's residuals, and so do the table's columns.
    EXPECT_EQ(PointLines(path + ".GCL"),
              (std::vector<std::string>{"CTRLPOINT:1,A,0,0,1000.000,5000.000,0.058,-0.457,",
                                        "CTRLPOINT:1,B,39,0,961.000,5068.000,-0.239,0.135,",
                                        "CTRLPOINT:1,C,0,29,950.000,4972.000,0.182,0.322,"}));
    // The table shows the same three-decimal residuals that were written into the source's .GCL.
    EXPECT_EQ(Column(Pane::ColResidualX), QStringList({"0.058", "-0.239", "0.182"}));
    EXPECT_EQ(Column(Pane::ColResidualY), QStringList({"-0.457", "0.135", "0.322"}));
    // 0.376 agrees with the square root of the six squared residuals' sum, 0.4244, divided by the
    // 3 points used.
    EXPECT_EQ(pane().SummaryLine()->text(),
              QString::fromUtf8("参与计算的控制点: 3    中误差: 0.376"));

    // The turned image is open with its moved points: the same files the core sequence makes.
    const std::string turned = f.dir.File("Rotate_map.tif");
    EXPECT_EQ(f.manager().imagePath, turned);
    EXPECT_EQ(f.frame().windowTitle().toStdString(), turned);
    // A separate folder and a headless manager run the core sequence on an identical image, using
    // rows made from its own points; this gives reference files to compare byte for byte.
    TempDir reference;
    CMapManage headless;
    ASSERT_TRUE(OpenImageHeadless(headless, WriteImage(reference.File("map.tif"))));
    const ComputeResult r =
        RunComputeSequence(headless, PointsAsTableRows(headless.correction.points));
    ASSERT_EQ(r.outcome, ComputeOutcome::Done);
    EXPECT_EQ(ReadFileBytes(turned + ".GCL"), ReadFileBytes(r.turnedGclPath));
    EXPECT_EQ(ReadAllPixels(turned), ReadAllPixels(r.turnedImagePath));
    // The open image's size and its moved pixel points must match what the sequence reports, and
    // row 1 shows the moved pixel x, not the original 39.
    EXPECT_EQ(f.manager().image.width, r.turnedWidth);
    EXPECT_EQ(f.manager().image.height, r.turnedHeight);
    ASSERT_EQ(f.manager().correction.points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.manager().correction.points[i].pixelX, r.movedPoints[i].pixelX) << i;
        EXPECT_EQ(f.manager().correction.points[i].pixelY, r.movedPoints[i].pixelY) << i;
    }
    EXPECT_EQ(pane().Table()->item(1, Pane::ColPixelX)->text().toInt(), r.movedPoints[1].pixelX);
    EXPECT_EQ(Column(Pane::ColResidualX), QStringList({"0.058", "-0.239", "0.182"}))
        << "still shown for the turned image's points";

    // Once the job ends, the buttons and commands come back on. A timer tick while not busy sets
    // the progress bar to 0.
    EXPECT_EQ(ButtonsEnabled(), std::vector<bool>(5, true));
    EXPECT_TRUE(CommandEnabled(ID_FILE_OPEN));
    EXPECT_TRUE(CommandEnabled(ID_PICK_POINT));
    pane().OnTimer(Pane::kProgressTimer);
    EXPECT_EQ(f.frame().ProgressPane()->value(), 0);
}

// The pick tool is chosen before the job starts, so the click at (200, 150) would add a point if
// picking were still allowed.
TEST_F(ComputeTest, WhileTheJobRunsTheModelAndTheImageCannotBeChanged) {
    RecordedMessageBoxes boxes;
    f.frame().RunCommand(ID_PICK_POINT);
    // The job hands its results to this thread, so it waits here until events are processed.
    pane().OnCompute();
    ASSERT_TRUE(pane().IsJobRunning());
    // The five commands that open, export or change the model are off; zooming stays available.
    for (uint32_t id : {ID_FILE_OPEN, ID_FILE_EXPORT, ID_EXPORT_GCP, ID_PICK_POINT, ID_BOUNDARY})
        EXPECT_FALSE(CommandEnabled(id)) << id;
    EXPECT_TRUE(CommandEnabled(ID_MAP_ZOOM_IN));
    pane().UpdateButtons();
    EXPECT_EQ(ButtonsEnabled(), std::vector<bool>(5, false));

    // Any dialog is rejected and counted. A count of 0 at the end shows that the pick, modify,
    // delete and swap attempts opened nothing.
    ModalAnswer<QDialog> any([](QDialog& d) { d.reject(); });
    f.Click(QPoint(200, 150));  // the pick tool on the image
    pane().Table()->selectRow(0);
    pane().OnModify();
    pane().OnDelete();
    pane().OnSwap();
    // The close is held back while the job runs; the window stays visible and closes by itself
    // after the job ends.
    f.frame().close();  // waits for the job
    EXPECT_TRUE(f.frame().isVisible());

    ASSERT_TRUE(WaitForJobEnd(pane()));
    EXPECT_EQ(any.answered(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    // Neither the table nor the model has lost or gained a point through the refused edits.
    EXPECT_EQ(pane().Table()->rowCount(), 3);
    EXPECT_EQ(f.manager().correction.points.size(), 3u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.frame().isVisible(); }, 5000))
        << "closed once the job ended";
}

// With every row unticked, the fit fails. Only the fit-error box appears, no residual is shown,
// the .GCL is unchanged, and no turned image is made.
TEST_F(ComputeTest, AFailedFitIsReportedAndChangesNothingShown) {
    for (int r = 0; r < 3; ++r) pane().Table()->item(r, 0)->setCheckState(Qt::Unchecked);
    const std::string gclBefore = ReadFileBytes(path + ".GCL");
    RecordedMessageBoxes boxes;
    pane().Button(Pane::IDC_COMPUTE)->click();
    ASSERT_TRUE(WaitForJobEnd(pane()));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "转换参数计算错误！");
    EXPECT_EQ(boxes.Boxes()[0].icon, MbIcon::Exclamation);
    EXPECT_EQ(Column(Pane::ColResidualX), QStringList({"", "", ""}));
    EXPECT_EQ(ReadFileBytes(path + ".GCL"), gclBefore);
    EXPECT_EQ(f.manager().imagePath, path);
    EXPECT_FALSE(PathExists(f.dir.File("Rotate_map.tif")));
    // The model's used flag comes from the unticked row, so the model was rebuilt from the table
    // before the fit was tried.
    EXPECT_EQ(f.manager().correction.points[0].used, 0) << "rebuilt from the rows";
    EXPECT_EQ(ButtonsEnabled(), std::vector<bool>(5, true));
}

// One ticked point would give the solver's identity: a quarter turn of a stretched copy over
// the last good turned image. Compute refuses it like a failed fit.
TEST_F(ComputeTest, OneTickedPointIsRefusedAndTheEarlierTurnedFilesStay) {
    // A 12 x 7 image and a .GCL with no correction stand in as an earlier turned result; the
    // refused compute must leave both byte for byte.
    const std::string turned = f.dir.File("Rotate_map.tif");
    ASSERT_TRUE(WriteTestImage(turned, "GTiff", MakeRecipe(12, 7, 3)));
    ASSERT_TRUE(WriteFileBytes(turned + ".GCL", "PIXELSIZE:12, 7,\r\nCORRECTTYPE:NULL\r\n"));
    const std::string turnedBefore = ReadFileBytes(turned);
    const std::string gclBefore = ReadFileBytes(path + ".GCL");
    pane().Table()->item(1, 0)->setCheckState(Qt::Unchecked);
    pane().Table()->item(2, 0)->setCheckState(Qt::Unchecked);
    RecordedMessageBoxes boxes;
    pane().Button(Pane::IDC_COMPUTE)->click();
    ASSERT_TRUE(WaitForJobEnd(pane()));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, Tr(txt::kFitNeedsTwoPoints));
    EXPECT_EQ(boxes.Boxes()[0].icon, MbIcon::Exclamation);
    EXPECT_EQ(ReadFileBytes(turned), turnedBefore);
    EXPECT_EQ(ReadFileBytes(turned + ".GCL"), "PIXELSIZE:12, 7,\r\nCORRECTTYPE:NULL\r\n");
    EXPECT_EQ(ReadFileBytes(path + ".GCL"), gclBefore);
    EXPECT_EQ(f.manager().imagePath, path);
    EXPECT_EQ(Column(Pane::ColResidualX), QStringList({"", "", ""}));
    EXPECT_EQ(ButtonsEnabled(), std::vector<bool>(5, true));
}

// Covers a failed write. The fit succeeds, but no turned image can be written where a folder
// occupies its path.
TEST_F(ComputeTest, AFailedWriteIsReportedAndNothingIsOpened) {
    // A folder where the turned image should go: no file can be written there.
    ASSERT_TRUE(CreateOneDirectory(f.dir.File("Rotate_map.tif")));
    RecordedMessageBoxes boxes;
    pane().Button(Pane::IDC_COMPUTE)->click();
    ASSERT_TRUE(WaitForJobEnd(pane()));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The message starts with a fixed prefix and must carry more text after it, giving the reason.
    const std::string prefix = "纠正后的影像未能写出：";
    EXPECT_EQ(boxes.Boxes()[0].text.substr(0, prefix.size()), prefix);
    EXPECT_GT(boxes.Boxes()[0].text.size(), prefix.size()) << "says why";
    // The source stays open at its 40-pixel width, and no turned correction file is written.
    EXPECT_EQ(f.manager().imagePath, path);
    EXPECT_EQ(f.manager().image.width, 40);
    EXPECT_FALSE(PathExists(f.dir.File("Rotate_map.tif.GCL")));
    // The fit itself stands: shown, kept by the model and saved.
    EXPECT_EQ(Column(Pane::ColResidualY), QStringList({"-0.457", "0.135", "0.322"}));
    // The model keeps the unrounded residual, so it is compared within 0.0005 of the file's
    // three-decimal value.
    EXPECT_NEAR(f.manager().correction.points[0].residual.x, 0.058, 0.0005);
    EXPECT_EQ(PointLines(path + ".GCL")[0], "CTRLPOINT:1,A,0,0,1000.000,5000.000,0.058,-0.457,");
    EXPECT_EQ(ButtonsEnabled(), std::vector<bool>(5, true));
}

// Another compute of the same image (another process holds its lock): refused at once, with
// nothing written and nothing opened.
TEST_F(ComputeTest, AComputeOfAnImageBeingComputedIsRefused) {
    // A lock taken on the image path here stands for another process computing it. The pane's job
    // must fail to take the lock and name the path in its one message.
    CPathLock other;
    ASSERT_TRUE(other.TryAcquire(path));
    const std::string gclBefore = ReadFileBytes(path + ".GCL");
    RecordedMessageBoxes boxes;
    pane().Button(Pane::IDC_COMPUTE)->click();
    ASSERT_TRUE(WaitForJobEnd(pane()));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find(path), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_FALSE(PathExists(f.dir.File("Rotate_map.tif")));
    EXPECT_EQ(ReadFileBytes(path + ".GCL"), gclBefore);
    EXPECT_EQ(f.manager().imagePath, path);
}

// The turned image was written but its correction file could not be: opening the image
// says that the two do not belong together.
TEST_F(ComputeTest, ATurnedImageWithoutItsCorrectionFileIsNamedWhenOpened) {
    // A folder occupies the turned correction file's path, so the image is written but its .GCL is
    // not.
    ASSERT_TRUE(CreateOneDirectory(f.dir.File("Rotate_map.tif.GCL")));
    // The guard restores the process language afterwards; English is set so the phrase searched
    // for in the recorded texts is the English one.
    ProcessLanguageGuard language;
    g_language = 1;
    RecordedMessageBoxes boxes;
    pane().Button(Pane::IDC_COMPUTE)->click();
    ASSERT_TRUE(WaitForJobEnd(pane()));
    bool named = false;
    for (const std::string& text : boxes.Texts())
        named = named || text.find("do not belong together") != std::string::npos;
    EXPECT_TRUE(named);
    // The turned image is still opened, even though it was reported as not belonging with its
    // correction file.
    EXPECT_EQ(f.manager().imagePath, f.dir.File("Rotate_map.tif"));
}

// Checks EvaluateCommand directly. For each correction type, jobRunning disables opening,
// exporting, exporting control points, picking and the boundary command, while viewing, measuring,
// exit and about stay enabled; clearing the flag re-enables File Open.
TEST(CommandTable, ARunningJobDisablesOpeningExportingAndChangingTheModel) {
    CommandContext c;
    c.imageLoaded = true;
    c.imageType = ImageTypeTif;
    for (int32_t type : {CorrectTypeNone, CorrectTypeControlPoint, CorrectTypeBoundary}) {
        c.correctType = type;
        c.jobRunning = true;
        for (uint32_t id :
             {ID_FILE_OPEN, ID_FILE_EXPORT, ID_EXPORT_GCP, ID_PICK_POINT, ID_BOUNDARY})
            EXPECT_FALSE(EvaluateCommand(id, c).enabled) << id << " type " << type;
        for (uint32_t id : {ID_MAP_ZOOM_IN, ID_MAP_PAN, ID_MEASURE, ID_APP_EXIT, ID_APP_ABOUT})
            EXPECT_TRUE(EvaluateCommand(id, c).enabled) << id;
        c.jobRunning = false;
        EXPECT_TRUE(EvaluateCommand(ID_FILE_OPEN, c).enabled);
    }
}
