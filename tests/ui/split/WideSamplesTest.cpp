// Exporting or turning an image of more than 8 bits per sample asks first, since the output
// clamps samples above 255.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "georef/ui/CorrectDlg.h"
#include "mapview/MapManage.h"
#include "platform/FileSystem.h"
#include "platform/TextTable.h"
#include "split/ui/FileExportDlg.h"
#include "support/WideImage.h"
#include "ui/UiTestSupport.h"
#include "ui/georef/GeorefUiSupport.h"

// Both tests drive a dialog against a generated 16-bit image. A first start click answered with
// Cancel must show exactly one box naming UInt16, and must leave no running job and no output. A
// second click answered with Ok must run the job to its output. Each test closes its inner block,
// and with it the Cancel recorder, before the Ok recorder is created, so the two answers never
// overlap.
TEST(WideSamples, TheExportAsksBeforeItStartsAndCancelStartsNothing) {
    TempDir dir;
    const std::string source = dir.File("deep.tif"), out = dir.File("out");
    // The 64 by 48 image has 3 bands of UInt16 samples, which can hold values above 255.
    ASSERT_TRUE(WriteWideTiff(source, 64, 48, 3, GDT_UInt16, true));
    ASSERT_TRUE(CreateOneDirectory(out));
    CMapManage manager;
    ASSERT_TRUE(manager.LoadImage(source));
    CFileExportDlg dlg(manager.image, manager.correction);
    dlg.outputPath = out;
    dlg.UpdateControls();
    dlg.show();
    auto* start = qobject_cast<QPushButton*>(dlg.GetDlgItem(CFileExportDlg::IDC_START));
    ASSERT_NE(start, nullptr);
    {
        RecordedMessageBoxes cancel(MbResult::Cancel);
        start->click();
        ASSERT_EQ(cancel.Boxes().size(), 1u);
        EXPECT_NE(cancel.Texts()[0].find("UInt16"), std::string::npos) << cancel.Texts()[0];
        EXPECT_NE(cancel.Texts()[0].find("大于 255 的采样值将被写为 255"), std::string::npos);
        EXPECT_EQ(cancel.Boxes()[0].buttons, MbButtons::OkCancel);
        EXPECT_FALSE(dlg.IsJobRunning());
        // The per-image output folder is named after the source file's stem, so Cancel must not
        // even create out + "/deep".
        EXPECT_FALSE(PathExists(out + "/deep"));
    }
    RecordedMessageBoxes ok(MbResult::Ok);
    start->click();
    // This waits up to 60 seconds for the export job to finish before checking its output.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.IsJobRunning(); }, 60000));
    EXPECT_TRUE(PathExists(out + "/deep/deep.GCP"));
}

TEST(WideSamples, ComputeAsksBeforeItTurnsTheImage) {
    FrameFixture f;
    const std::string path = f.dir.File("deep.tif");
    ASSERT_TRUE(WriteWideTiff(path, 40, 30, 1, GDT_UInt16, false));
    // The sidecar declares a 40 by 30 image with two control points. A is at pixel (0,0) and B at
    // pixel (39,0), so their map coordinates differ by -39 in x and +68 in y.
    ASSERT_TRUE(WriteFileBytes(path + ".GCL",
                               "PIXELSIZE:40, 30,\r\nCORRECTTYPE:CONTROLPOINT\r\n"
                               "CTRLPOINT:1,A,0,0,1000.000,5000.000,0.000,0.000,\r\n"
                               "CTRLPOINT:1,B,39,0,961.000,5068.000,0.000,0.000,\r\n"));
    ASSERT_TRUE(f.Open(path));
    CCorrectDlg& pane = *f.frame().CorrectPane();
    {
        RecordedMessageBoxes cancel(MbResult::Cancel);
        pane.Button(CCorrectDlg::IDC_COMPUTE)->click();
        ASSERT_EQ(cancel.Boxes().size(), 1u);
        EXPECT_NE(cancel.Texts()[0].find("UInt16"), std::string::npos);
        EXPECT_FALSE(pane.IsJobRunning());
    }
    // This is checked only after Cancel, and shows that no turned copy was written yet.
    EXPECT_FALSE(PathExists(f.dir.File("Rotate_deep.tif")));
    RecordedMessageBoxes ok(MbResult::Ok);
    pane.Button(CCorrectDlg::IDC_COMPUTE)->click();
    // This is asserted so that a job that never ends fails here rather than at the file check.
    ASSERT_TRUE(WaitForJobEnd(pane));
    EXPECT_TRUE(PathExists(f.dir.File("Rotate_deep.tif")));
}
