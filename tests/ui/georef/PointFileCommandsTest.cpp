// File › 导入控制点 / 导出控制点 in the main window, and the batch route: importing points,
// computing and cutting from the command line gives what the desktop gives.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

#include "app/CommandIds.h"
#include "georef/PointExchange.h"
#include "georef/ui/CorrectDlg.h"
#include "georef/ui/PointFileCommands.h"
#include "platform/FileSystem.h"
#include "split/SplitJobFixture.h"
#include "split/SplitWorker.h"
#include "ui/UiTestSupport.h"
#include "ui/georef/GeorefUiSupport.h"

namespace {
// Points of a sheet scanned 12 degrees askew at 2 m per pixel (north, east from pixel x, y).
std::string SheetCsv(int count) {
    // The points follow a 12 degree rotation at s = 2 m per pixel. For px 20 and py 30, with cos
    // about 0.9781 and sin about 0.2079: north ≈ 4000000 − 2 × (29.344 + 4.158) ≈ 3999932.995, and
    // east ≈ 500000 + 2 × (19.563 − 6.237) ≈ 500026.651.
    const double a = 12 * M_PI / 180, s = 2;
    std::string csv = "name,pixel x,pixel y,north,east,used\n";
    const int px[] = {20, 580, 300, 40, 560};
    const int py[] = {30, 50, 380, 360, 200};
    // count may be at most 5, the length of px and py.
    for (int i = 0; i < count; ++i) {
        const double north = 4000000 - s * (py[i] * std::cos(a) + px[i] * std::sin(a));
        const double east = 500000 + s * (px[i] * std::cos(a) - py[i] * std::sin(a));
        char line[160];
        // The fifth point is written with used 0, so it is imported unticked.
        std::snprintf(line, sizeof line, "图%d,%d,%d,%.3f,%.3f,%d\n", i + 1, px[i], py[i], north,
                      east, i == 4 ? 0 : 1);
        csv += line;
    }
    return csv;
}

class PointFileTest : public ::testing::Test {
protected:
    // Opens a 600 x 400 GeoTIFF and makes both file choosers return `chosen`, so each test sets
    // chosen before it runs a command.
    void SetUp() override {
        image = f.Write("sheet.tif", "GTiff", MakeRecipe(600, 400, 3));
        ASSERT_TRUE(f.Open(image));
        PointFileDialogs() = {[this](QWidget*) { return chosen; },
                              [this](QWidget*) { return chosen; }};
    }
    void TearDown() override { PointFileDialogs() = saved; }
    CCorrectDlg& pane() { return *f.frame().CorrectPane(); }
    bool Enabled(uint32_t id) {
        f.frame().UpdateCommandUI();
        return f.frame().CommandAction(id)->isEnabled();
    }

    // Declared before f, so the real choosers are captured before SetUp replaces them. TearDown
    // puts them back.
    PointFileChoosers saved = PointFileDialogs();
    FrameFixture f;
    std::string image, chosen;
};
}  // namespace

TEST_F(PointFileTest, ImportAsksBeforeReplacingAndABadFileChangesNothing) {
    // Both commands are entries of the File menu.
    const QList<QAction*> file = f.frame().menuBar()->actions().first()->menu()->actions();
    EXPECT_TRUE(file.contains(f.frame().CommandAction(ID_IMPORT_POINTS)));
    EXPECT_TRUE(file.contains(f.frame().CommandAction(ID_EXPORT_POINTS)));
    EXPECT_EQ(f.frame().CommandAction(ID_IMPORT_POINTS)->text(),
              QString::fromUtf8("导入控制点..."));

    EXPECT_TRUE(Enabled(ID_IMPORT_POINTS));
    // Export needs control points, so it is off before the first import.
    EXPECT_FALSE(Enabled(ID_EXPORT_POINTS)) << "no control points yet";
    chosen = f.dir.File("sheet.csv");
    ASSERT_TRUE(WriteFileBytes(chosen, SheetCsv(5)));
    {
        RecordedMessageBoxes boxes;
        f.frame().RunCommand(ID_IMPORT_POINTS);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_NE(boxes.Texts()[0].find("已导入 5 个控制点"), std::string::npos);
    }
    EXPECT_EQ(pane().Table()->rowCount(), 5);
    // Row 4 holds the fifth point, whose used 0 shows as unticked.
    EXPECT_EQ(pane().Table()->item(4, CCorrectDlg::ColSerial)->checkState(), Qt::Unchecked);
    EXPECT_EQ(PointLines(image + ".GCL").size(), 5u);
    EXPECT_TRUE(pane().Button(CCorrectDlg::IDC_COMPUTE)->isEnabled());
    EXPECT_TRUE(Enabled(ID_EXPORT_POINTS));

    // A file with one bad line: a warning names it, and table and file stay as they were.
    const std::vector<std::string> before = PointLines(image + ".GCL");
    chosen = f.dir.File("bad.csv");
    ASSERT_TRUE(WriteFileBytes(chosen, SheetCsv(2) + "X,5,5,abc,1,1\n"));
    {
        RecordedMessageBoxes boxes;
        f.frame().RunCommand(ID_IMPORT_POINTS);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Warning");
        EXPECT_NE(boxes.Texts()[0].find("第 4 行"), std::string::npos) << boxes.Texts()[0];
    }
    EXPECT_EQ(pane().Table()->rowCount(), 5);
    EXPECT_EQ(PointLines(image + ".GCL"), before);

    // With points present the user chooses: Cancel keeps them, No adds after them.
    chosen = f.dir.File("two.csv");
    ASSERT_TRUE(WriteFileBytes(chosen, SheetCsv(2)));
    // Points are present, so each import asks with Yes/No/Cancel. The answers run in order: Cancel
    // keeps 5, No appends for 7, and Yes replaces them with the 2 from the file.
    for (const MbResult answer : {MbResult::Cancel, MbResult::No, MbResult::Yes}) {
        RecordedMessageBoxes boxes(answer);
        f.frame().RunCommand(ID_IMPORT_POINTS);
        EXPECT_EQ(boxes.Boxes()[0].buttons, MbButtons::YesNoCancel);
    }
    // Cancel: 5; No: 5 + 2; Yes: the 2 alone.
    EXPECT_EQ(pane().Table()->rowCount(), 2);
    EXPECT_EQ(PointLines(image + ".GCL").size(), 2u);
}

// Row 1 is unticked only in the table, and the export must write it as used 0. Reading the file
// back with ImportPointsFile checks the three points, including the third point's pixel y of 380.
TEST_F(PointFileTest, ExportWritesWhatTheTableShows) {
    chosen = f.dir.File("sheet.csv");
    ASSERT_TRUE(WriteFileBytes(chosen, SheetCsv(3)));
    {
        RecordedMessageBoxes boxes;
        f.frame().RunCommand(ID_IMPORT_POINTS);
    }
    // Unticked in the table only: the export takes the table's state, as a fit would.
    pane().Table()->item(1, CCorrectDlg::ColSerial)->setCheckState(Qt::Unchecked);
    chosen = f.dir.File("out.points");
    RecordedMessageBoxes boxes;
    f.frame().RunCommand(ID_EXPORT_POINTS);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("已导出 3 个控制点"), std::string::npos);
    const PointImport back =
        ImportPointsFile(chosen, SourceFrame(), f.manager().image.width, f.manager().image.height);
    ASSERT_TRUE(back.ok) << back.error;
    ASSERT_EQ(back.points.size(), 3u);
    EXPECT_EQ(back.points[1].used, 0);
    EXPECT_EQ(back.points[2].pixelY, 380);

    // An image tied by its boundary takes no imported points.
    const std::string tied = f.Write(
        "tied.tif", "GTiff", Georeferenced(MakeRecipe(60, 40, 3), {500000, 1, 0, 4000000, 0, -1}));
    ASSERT_TRUE(f.Open(tied));
    EXPECT_FALSE(Enabled(ID_IMPORT_POINTS));
    EXPECT_FALSE(Enabled(ID_EXPORT_POINTS));
}

// The batch route (points, compute, split with tessaril-cli) and the desktop route (File ›
// import, 计算, the export job) make the same correction files, turned image and package.
TEST_F(PointFileTest, TheCommandLineBatchGivesTheDesktopsPackage) {
    // On the desktop the points are imported and computed, which makes Rotate_sheet.tif the shown
    // image, and that image is split into 256-pixel tiles. The CLI then runs points, compute and
    // split on a fresh copy of the same image. The .GCL files, the turned image's pixels and the
    // package files must all match.
    chosen = f.dir.File("sheet.csv");
    ASSERT_TRUE(WriteFileBytes(chosen, SheetCsv(5)));
    {
        RecordedMessageBoxes boxes;
        f.frame().RunCommand(ID_IMPORT_POINTS);
        pane().Button(CCorrectDlg::IDC_COMPUTE)->click();
        ASSERT_TRUE(WaitForJobEnd(pane()));
        // Compute shows no box of its own, so the import's report is the only one.
        ASSERT_EQ(boxes.Boxes().size(), 1u) << "only the import's report";
    }
    const std::string turned = f.dir.File("Rotate_sheet.tif");
    ASSERT_EQ(f.manager().imagePath, turned);
    const std::string desktopOut = f.dir.File("desktop");
    ASSERT_TRUE(CreateOneDirectory(desktopOut));
    CLargeImage& shown = f.manager().image;
    shown.outputFolder = desktopOut;
    shown.tileWidth = shown.tileHeight = 256;
    ASSERT_EQ(RunSplitJob(shown).end, SplitEnd::Complete);

    TempDir batch;
    const std::string copy = batch.File("sheet.tif");
    ASSERT_TRUE(WriteTestImage(copy, "GTiff", MakeRecipe(600, 400, 3)));
    // Runs the CLI, waits up to 120 s and expects exit code 0. On failure it prints the arguments
    // and stderr.
    const auto cli = [](const QStringList& args) {
        QProcess p;
        p.start(TESSARIL_CLI_PATH, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << "\n"
                                   << p.readAllStandardError().toStdString();
    };
    const QString q = QString::fromStdString(batch.path());
    cli({"points", q + "/sheet.tif", "--import", QString::fromStdString(chosen)});
    cli({"compute", q + "/sheet.tif"});
    cli({"split", q + "/Rotate_sheet.tif", q + "/out"});

    EXPECT_EQ(ReadFileBytes(image + ".GCL"), ReadFileBytes(copy + ".GCL"));
    EXPECT_EQ(ReadFileBytes(turned + ".GCL"), ReadFileBytes(batch.File("Rotate_sheet.tif.GCL")));
    EXPECT_EQ(ReadAllPixels(turned), ReadAllPixels(batch.File("Rotate_sheet.tif")));
    const Files desktop = PackageFiles(desktopOut + "/Rotate_sheet");
    // DifferentFiles returns an empty string when the two packages match.
    EXPECT_EQ(desktop.size(), 5u);
    EXPECT_EQ(DifferentFiles(desktop, PackageFiles(batch.File("out/Rotate_sheet"))), "");
}
