// The export through the desktop: the dialog writes the same package as the command line,
// the Export command opens it modally over the main window, closing the main window waits
// for a running job, and Export GCP writes the GCP file into a chosen folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "app/CommandIds.h"
#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "split/package/SplitConfig.h"
#include "ui/UiTestSupport.h"
#include "ui/split/ExportFixture.h"

namespace {
// Runs fn once the modal dialog that the next command opens is up.
void WithModalExportDialog(std::function<void(CFileExportDlg&)> fn) {
    QTimer::singleShot(0, [fn] {
        auto* d = qobject_cast<CFileExportDlg*>(QApplication::activeModalWidget());
        if (d == nullptr) {
            ADD_FAILURE() << "no modal export dialog";
            return;
        }
        fn(*d);
    });
}

std::string WriteGeoImage(FrameFixture& f, const std::string& name, int w, int h) {
    return f.Write(name, "GTiff", GeoRecipe(w, h, 3));
}
}  // namespace

TEST(ExportDialog, WritesTheSamePackageAsTheCommandLine) {
    ExportFixture f(GeoRecipe(700, 500, 3));  // 3 levels: 6, 4 and 2 tiles
    f.RunJob({});
    EXPECT_EQ(f.Status(), "文件输出完毕!");

    // The same image split by tessaril-cli into another folder.
    const std::string cliOut = f.temp.File("cli");
    ASSERT_TRUE(CreateOneDirectory(cliOut));
    QProcess cli;
    cli.start(TESSARIL_CLI_PATH,
              {"split", QString::fromStdString(f.source), QString::fromStdString(cliOut)});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const Files fromCli = PackageFiles(cliOut + "/map");
    ASSERT_EQ(fromCli.size(), 5u);  // data, pack, index, configuration and GCP file
    EXPECT_EQ(DifferentFiles(PackageFiles(f.Dir()), fromCli), "");

    // Stopped after its first tile and continued through the dialog: the same bytes again.
    ExportFixture resumed(GeoRecipe(700, 500, 3));
    resumed.Answer({});
    resumed.Click(CFileExportDlg::IDC_START);
    resumed.Click(CFileExportDlg::IDC_STOP);
    ASSERT_TRUE(resumed.WaitForEnd());
    EXPECT_NE(DifferentFiles(PackageFiles(resumed.Dir()), fromCli), "");
    resumed.RunJob({MbResult::Yes});
    EXPECT_EQ(DifferentFiles(PackageFiles(resumed.Dir()), fromCli), "");
}

TEST(ExportDialog, ExportCommandOpensTheDialogModallyOnTheOpenImage) {
    FrameFixture f;
    ASSERT_TRUE(f.Open(WriteGeoImage(f, "scene.tif", 300, 200)));
    bool seen = false;
    WithModalExportDialog([&](CFileExportDlg& d) {
        seen = true;
        EXPECT_TRUE(d.isModal());
        EXPECT_EQ(d.parentWidget(), &f.frame());
        EXPECT_NE(d.infoText.find("300像素 x 200像素 x 3波段"), std::string::npos);
        static_cast<QAbstractButton*>(d.GetDlgItem(CFileExportDlg::IDOK))->click();
    });
    f.frame().RunCommand(ID_FILE_EXPORT);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(f.frame().isVisible());
}

TEST(ExportDialog, ClosingTheMainWindowWaitsForTheRunningJob) {
    FrameFixture f;
    const std::string image = WriteGeoImage(f, "scene.tif", 600, 600);
    ASSERT_TRUE(f.Open(image));
    const std::string out = f.dir.File("out");
    ASSERT_TRUE(CreateOneDirectory(out));
    ScriptedQuestions questions({MbResult::No, MbResult::Yes});
    bool stillOpen = false;
    WithModalExportDialog([&](CFileExportDlg& d) {
        d.outputPath = out;
        d.UpdateControls();
        static_cast<QAbstractButton*>(d.GetDlgItem(CFileExportDlg::IDC_START))->click();
        // Declined: the window and the job stay.
        EXPECT_FALSE(f.frame().close());
        EXPECT_TRUE(d.IsJobRunning());
        // Accepted: the job stops; dialog and window wait for the worker.
        EXPECT_FALSE(f.frame().close());
        stillOpen = d.isVisible() && f.frame().isVisible() && d.IsJobRunning();
    });
    f.frame().RunCommand(ID_FILE_EXPORT);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked[0].text, questions.asked[1].text);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.frame().isVisible(); }, 10000));
    CLargeImage& img = f.manager().image;
    EXPECT_EQ(img.progressWindow, nullptr);
    SplitConfigState config;
    ASSERT_EQ(ReadSplitConfig(img, &config), 1);
    EXPECT_EQ(config.status, 0);
    EXPECT_EQ(config.first, 0) << "stopped after the first tile, resumable";
}

TEST(ExportDialog, ExportGcpWritesIntoTheChosenFolder) {
    LanguageGuard language;
    FrameFixture f;
    ASSERT_TRUE(f.Open(WriteGeoImage(f, "scene.tif", 1000, 1000)));
    CLargeImage& img = f.manager().image;
    const std::string out = f.dir.File("gcp");
    ASSERT_TRUE(CreateOneDirectory(out));
    std::string chosen, title;
    f.view().chooseFolder = [&](const std::string& t) {
        title = t;
        return chosen;
    };
    img.outputFolder = "before";
    img.tileWidth = img.tileHeight = 100;

    // Cancelled: nothing changes, nothing is said.
    {
        ScriptedQuestions questions;
        f.frame().RunCommand(ID_EXPORT_GCP);
        EXPECT_EQ(title, "请选择文件保存路径：");
        EXPECT_TRUE(questions.asked.empty());
        EXPECT_EQ(img.outputFolder, "before");
        EXPECT_EQ(img.tileWidth, 100);
    }
    // Chosen: 256-pixel tiles (4 levels for 1000 x 1000) and the message, in English too.
    for (int language : {0, 1}) {
        g_language = language;
        ScriptedQuestions questions;
        chosen = out;
        f.frame().RunCommand(ID_EXPORT_GCP);
        EXPECT_EQ(img.outputFolder, out);
        EXPECT_EQ(img.tileWidth, 256);
        EXPECT_EQ(img.tileHeight, 256);
        const std::string gcp = ReadFileBytes(out + "/scene.GCP");
        EXPECT_EQ(gcp.substr(0, 3), "0\r\n");
        EXPECT_NE(gcp.find("\r\n256,256\r\n4\r\n4,4,"), std::string::npos) << gcp;
        ASSERT_EQ(questions.asked.size(), 1u);
        EXPECT_EQ(questions.asked[0].text, language == 0
                                               ? "输出完毕, 输入到" + out + "!"
                                               : "Output completely, Output to " + out + "!");
        EXPECT_EQ(questions.asked[0].buttons, MbButtons::Ok);
        DeleteFilePath(out + "/scene.GCP");
    }
    // A folder that cannot take the file: a warning in place of silence.
    {
        ScriptedQuestions questions;
        chosen = f.dir.File("missing");
        f.frame().RunCommand(ID_EXPORT_GCP);
        ASSERT_EQ(questions.asked.size(), 1u);
        EXPECT_EQ(questions.asked[0].text, "Cannot write the GCP file " + chosen + "/scene.GCP");
        EXPECT_EQ(questions.asked[0].icon, MbIcon::Exclamation);
    }
}
