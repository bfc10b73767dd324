// The export dialog: what it shows, its control states through the ends of a job, its
// clock, and job control (Stop, closing while a job runs).
#include <cpl_conv.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QSettings>
#include <QTest>
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/TextTable.h"
#include "platform/Texts.h"
#include "res/ClockGlyphs.h"
#include "split/package/SplitConfig.h"
#include "ui/split/ExportFixture.h"

namespace {
constexpr const char* kOutputFolderKey = "FileExport/outputFolder";

int Bar(CFileExportDlg& d) {
    return static_cast<QProgressBar*>(d.GetDlgItem(CFileExportDlg::IDC_PROGRESS))->value();
}

SplitConfigState ReadConfig(ExportFixture& f) {
    SplitConfigState c;
    EXPECT_EQ(ReadSplitConfig(f.manager.image, &c), 1);
    return c;
}

// Reads the clock back from its pixels: the glyph that matches exactly at each place, drawn
// over the dialog's background, left to right. '?' where no glyph matches.
std::string ReadClock(CFileExportDlg& d) {
    QWidget* clock = d.GetDlgItem(CFileExportDlg::IDC_CLOCK);
    const QImage shot = clock->grab().toImage();
    const QColor background = clock->palette().color(QPalette::Window);
    auto matches = [&](int id, int x, int y) {
        const QImage g = ClockGlyph(id);
        if (x + g.width() > shot.width()) return false;
        QImage expected(g.size(), shot.format());
        expected.fill(background);
        QPainter p(&expected);
        p.drawImage(0, 0, g);
        p.end();
        return shot.copy(x, y, g.width(), g.height()) == expected;
    };
    std::string text;
    for (int x = 0; x < shot.width();) {
        int found = -1;
        for (int id = kClockDigitFirstId; id <= kClockSeparatorId && found < 0; ++id)
            if (matches(id, x, id == kClockSeparatorId ? 3 : 0)) found = id;
        if (found < 0) {
            // Nothing drawn from here on: the rest is background.
            QImage rest(shot.width() - x, shot.height(), shot.format());
            rest.fill(background);
            if (shot.copy(x, 0, rest.width(), rest.height()) != rest) text += '?';
            break;
        }
        text +=
            found == kClockSeparatorId ? ':' : static_cast<char>('0' + found - kClockDigitFirstId);
        x += ClockGlyph(found).width();
    }
    return text;
}
}  // namespace

TEST(FileExportDlg, OpensIdleWithTheImageInformation) {
    LanguageGuard language;
    g_language = 1;
    ExportFixture f(GeoRecipe(600, 300, 3));
    CFileExportDlg& d = f.dlg();
    EXPECT_EQ(d.infoText,
              "Image size: \r\n          600Pixel x 300Pixel x 3Band\r\n\r\n"
              "Map range: \r\n          South:  3999400.000, North:  4000000.000 \r\n"
              "          West:   500000.000, East:   501200.000\r\n\r\n"
              "Scale: \r\n          x:2.000000, y:2.000000\r\n\r\n");
    EXPECT_TRUE(static_cast<QLabel*>(d.GetDlgItem(CFileExportDlg::IDC_INFO))
                    ->text()
                    .startsWith("Image size: \n          600Pixel"));
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("输出"));
    EXPECT_EQ(f.States(), IdleStates(3));
    EXPECT_EQ(d.timerId, 10u);
    EXPECT_FALSE(d.GetDlgItem(CFileExportDlg::IDC_CLOCK)->isVisible());
    auto* bar = static_cast<QProgressBar*>(d.GetDlgItem(CFileExportDlg::IDC_PROGRESS));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);

    // A fresh dialog, with no export before, proposes the user's home folder (there are no
    // drive letters here).
    QSettings().remove(kOutputFolderKey);
    CFileExportDlg fresh(f.manager.image, f.manager.correction);
    EXPECT_EQ(fresh.outputPath, QDir::homePath().toStdString());

    // Chinese, and an image without georeferencing: the pixel grid, one unit per pixel.
    g_language = 0;
    ExportFixture plain(MakeRecipe(300, 200, 1));
    EXPECT_EQ(plain.dlg().infoText,
              "图像大小: \r\n          300像素 x 200像素 x 1波段\r\n\r\n"
              "地图范围: \r\n          南:        0.000, 北:      200.000 \r\n"
              "          西:        0.000, 东:      300.000\r\n\r\n"
              "基础比例: \r\n          x:1.000000, y:1.000000\r\n\r\n");
}

TEST(FileExportDlg, StatusLineAndBarFollowTheProgressMessages) {
    LanguageGuard language;
    ExportFixture f(GeoRecipe(300, 300, 3));
    CFileExportDlg& d = f.dlg();
    struct Case {
        int language;
        SplitProgress p;
        const char* status;
        int bar;
    } cases[] = {
        {1, {11, 2, 567, 7, "a/0x6.jpg", ""}, "Layer: 2/11,File: 7/567", 1},  // 700 div 567
        {0, {11, 2, 567, 7, "a/0x6.jpg", ""}, "图层: 2/11，文件: 7/567", 1},
        // A resumed job's first message jumps to its position.
        {1, {11, 4, 154, 100, "b/7x1.jpg", ""}, "Layer: 4/11,File: 100/154", 64},
        {1, {11, 11, 2, 2, "c/0x1.jpg", ""}, "File export completed!", 100},
        {0, {1, 1, 1, 1, "d/0x0.jpg", ""}, "文件输出完毕!", 100},
    };
    for (const Case& c : cases) {
        g_language = c.language;
        EXPECT_EQ(d.MessageWindow().SendWindowMessage(
                      WM_SPLIT_PROGRESS, reinterpret_cast<uintptr_t>(&c.p), kProgressTile),
                  0);
        EXPECT_EQ(f.Status(), c.status);
        EXPECT_EQ(d.statusText, c.status);
        EXPECT_EQ(Bar(d), c.bar) << c.status;
        EXPECT_EQ(d.progress.levelNumber, c.p.levelNumber);
        EXPECT_EQ(d.progress.tileNumber, c.p.tileNumber);
        EXPECT_EQ(d.progress.fileName, c.p.fileName);
    }
    // A declined question carries no record: nothing is read, nothing shown.
    EXPECT_EQ(d.MessageWindow().SendWindowMessage(WM_SPLIT_PROGRESS, 0, kProgressDeclined), 0);
    EXPECT_EQ(d.statusText, "文件输出完毕!");
    // The worker restores the package's black-background switch.
    d.MessageWindow().SendWindowMessage(kBmSetCheck, 1, kBlackBgCheckBoxId);
    EXPECT_TRUE(static_cast<QAbstractButton*>(d.GetDlgItem(1029))->isChecked());
    d.MessageWindow().SendWindowMessage(kBmSetCheck, 0, kBlackBgCheckBoxId);
    EXPECT_FALSE(static_cast<QAbstractButton*>(d.GetDlgItem(1029))->isChecked());
}

TEST(FileExportDlg, ClockGlyphsAreOurOwnPicturesOfTheirSizes) {
    for (int id = kClockDigitFirstId; id <= kClockSeparatorId; ++id) {
        const QImage g = ClockGlyph(id);
        const QSize size = id == kClockSeparatorId ? QSize(9, 22) : QSize(27, 30);
        EXPECT_EQ(g.size(), size) << id;
        EXPECT_TRUE(g.hasAlphaChannel()) << id;
        EXPECT_EQ(qAlpha(g.pixel(0, 0)), 0) << id << ": transparent where nothing is drawn";
        for (int other = kClockDigitFirstId; other < id; ++other)
            EXPECT_NE(g, ClockGlyph(other)) << id << " looks like " << other;
    }
    EXPECT_TRUE(ClockGlyph(325).isNull());
    EXPECT_TRUE(ClockGlyph(337).isNull());
}

TEST(FileExportDlg, ClockShowsTheRemainingTime) {
    ExportFixture f(GeoRecipe(300, 300, 3));
    CFileExportDlg& d = f.dlg();
    IMessageWindow& w = d.MessageWindow();
    QWidget* clock = d.GetDlgItem(CFileExportDlg::IDC_CLOCK);

    w.SendWindowMessage(WM_SPLIT_TIMING, 0, kTimingBegin);
    EXPECT_EQ(d.clockOn, 1);
    EXPECT_TRUE(clock->isVisible());
    EXPECT_EQ(ReadClock(d), "00:00:00");
    struct Case {
        uint32_t seconds;
        const char* shown;
    } cases[] = {
        {3725, "01:02:05"},
        {359999, "99:59:59"},
        // 100 hours and more take a third hour digit; beyond 999 hours the clock stays full.
        {360000, "100:00:00"},
        {3599999, "999:59:59"},
        {3600000, "999:59:59"},
        {0x7FFFFFFFu, "999:59:59"},
        // The low 32 bits of an estimate that overflowed read as a negative number.
        {0xFFFFFFFFu, "00:00:00"},
    };
    for (const Case& c : cases) {
        w.SendWindowMessage(WM_SPLIT_TIMING, c.seconds, kTimingEstimate);
        EXPECT_EQ(ReadClock(d), c.shown) << c.seconds;
    }
    w.SendWindowMessage(WM_SPLIT_TIMING, 3725, kTimingEstimate);
    EXPECT_EQ(d.hours, 1);
    EXPECT_EQ(d.minutes, 2);
    EXPECT_EQ(d.seconds, 5);
    w.SendWindowMessage(WM_SPLIT_TIMING, 0, kTimingEnd);
    EXPECT_EQ(d.clockOn, 0);
    EXPECT_FALSE(clock->isVisible());
}

TEST(FileExportDlg, RefusesAnOutputFolderThatIsNotThere) {
    LanguageGuard language;
    g_language = 1;
    ExportFixture f(GeoRecipe(300, 300, 3));
    WriteFileBytes(f.temp.File("a-file"), "x");
    f.manager.image.outputFolder = "before";
    for (const std::string& path : {f.temp.File("missing"), f.temp.File("a-file"), std::string()}) {
        f.Answer({});
        f.dlg().outputPath = path;
        f.dlg().UpdateControls();
        f.Click(CFileExportDlg::IDC_START);
        ASSERT_EQ(f.questions->asked.size(), 1u) << path;
        const ScriptedQuestions::Asked& a = f.questions->asked[0];
        EXPECT_EQ(a.text, "The path is invalid,please reset!");
        EXPECT_EQ(a.caption, "Warning");
        EXPECT_EQ(a.icon, MbIcon::Exclamation);
        EXPECT_EQ(a.buttons, MbButtons::Ok);
        EXPECT_FALSE(f.dlg().IsJobRunning());
        EXPECT_EQ(f.States(), IdleStates(3));
        EXPECT_EQ(f.manager.image.outputFolder, "before");
    }
    // The folder button: a cancelled chooser changes nothing, a chosen folder is shown.
    std::string chosen;
    f.dlg().chooseFolder = [&] { return chosen; };
    f.Click(CFileExportDlg::IDC_BROWSE);
    EXPECT_EQ(f.dlg().outputPath, "");
    chosen = f.out;
    f.Click(CFileExportDlg::IDC_BROWSE);
    EXPECT_EQ(f.dlg().outputPath, f.out);
    EXPECT_EQ(static_cast<QLineEdit*>(f.dlg().GetDlgItem(1018))->text().toStdString(), f.out);
}

// Open, Start, Stop, continue to completion, a declined question and a failure, for a
// single-band and a three-band image.
TEST(FileExportDlg, ControlStatesThroughTheEndsOfJobs) {
    LanguageGuard language;
    g_language = 1;
    for (int bands : {1, 3}) {
        SCOPED_TRACE(bands);
        ExportFixture f(GeoRecipe(600, 600, bands));  // 3 levels: 9, 4 and 4 tiles
        CFileExportDlg& d = f.dlg();
        EXPECT_EQ(f.States(), IdleStates(bands));

        // Until the UI thread serves it, the worker waits at its first message.
        f.Answer({});
        f.Click(CFileExportDlg::IDC_START);
        EXPECT_TRUE(d.IsJobRunning());
        EXPECT_EQ(f.States(), kRunningStates);
        f.Click(CFileExportDlg::IDC_STOP);
        EXPECT_EQ(f.States(), kStoppingStates);
        EXPECT_EQ(f.Status(), "Stopping, please wait...");
        // Start stays unavailable while the worker finishes its tile: no second worker.
        d.OnStart();
        EXPECT_EQ(f.States(), kStoppingStates);
        ASSERT_TRUE(f.WaitForEnd());
        EXPECT_EQ(f.States(), IdleStates(bands));
        EXPECT_EQ(f.Status(), "Layer: 1/3,File: 1/9");
        EXPECT_EQ(d.clockOn, 0);
        const SplitConfigState stopped = ReadConfig(f);
        EXPECT_EQ(stopped.status, 0);
        EXPECT_EQ(stopped.first, 0);
        EXPECT_EQ(stopped.third, 0);

        // Continue to the end.
        f.RunJob({MbResult::Yes});
        ASSERT_EQ(f.questions->asked.size(), 1u);
        EXPECT_EQ(f.questions->asked[0].buttons, MbButtons::YesNoCancel);
        EXPECT_EQ(f.Status(), "File export completed!");
        EXPECT_EQ(Bar(d), 100);
        EXPECT_EQ(f.States(), IdleStates(bands));
        EXPECT_EQ(ReadConfig(f).status, 1);

        // Declining to cut the complete package again.
        f.RunJob({});
        EXPECT_EQ(f.questions->asked.size(), 1u);
        EXPECT_EQ(f.States(), kDeclinedStates);

        // A failure: the GCP file cannot be written over a folder of its name.
        ASSERT_TRUE(DeleteFilePath(f.Dir() + "/map.GCP"));
        ASSERT_TRUE(CreateOneDirectory(f.Dir() + "/map.GCP"));
        f.RunJob({MbResult::Yes});
        ASSERT_EQ(f.questions->asked.size(), 2u);
        const std::string reason = "Cannot write the GCP file " + f.Dir() + "/map.GCP";
        EXPECT_EQ(f.questions->asked[1].text, reason);
        EXPECT_EQ(f.questions->asked[1].caption, "Warning");
        EXPECT_EQ(f.Status(), reason);
        EXPECT_EQ(f.States(), IdleStates(bands));
        EXPECT_EQ(d.clockOn, 0);
    }
}

TEST(FileExportDlg, EveryEndOfAJobIsShownAndTheDialogReturnsToIdle) {
    LanguageGuard language;
    g_language = 1;
    struct Case {
        const char* what;
        int bands;
        // Prepares the package with a first dialog run; returns the answers of the run under test.
        std::function<std::vector<MbResult>(ExportFixture&)> prepare;
        const char* status;  // what the status line and, for a failure, the warning say
        bool failure;
    } cases[] = {
        {"two bands", 2, [](ExportFixture&) { return std::vector<MbResult>{}; },
         "JPEG tiles hold 1, 3 or 4 bands; this image has 2 bands.", true},
        {"failed resume", 3,
         [](ExportFixture& f) {
             f.RunJob({});
             UpdateSplitConfig(f.manager.image, 0, 1, 0, 0, 1);
             WriteFileBytes(f.Dir() + "/map.pack", "");
             return std::vector<MbResult>{MbResult::Yes};
         },
         "holds less data than its index", true},
        {"resume with nothing left to do", 3,
         [](ExportFixture& f) {
             f.RunJob({});
             const CLargeImage& i = f.manager.image;
             UpdateSplitConfig(f.manager.image, 0, i.lastLevel, i.lastRow, i.lastColumn, 1);
             return std::vector<MbResult>{MbResult::Yes};
         },
         "File export completed!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportFixture f(GeoRecipe(600, 300, c.bands));
        std::vector<MbResult> answers = c.prepare(f);
        const size_t questions = answers.size();
        f.RunJob(answers);
        EXPECT_NE(f.Status().find(c.status), std::string::npos) << f.Status();
        ASSERT_EQ(f.questions->asked.size(), questions + (c.failure ? 1 : 0));
        if (c.failure) {
            EXPECT_EQ(f.questions->asked.back().text, f.Status());
            EXPECT_EQ(f.questions->asked.back().icon, MbIcon::Exclamation);
        }
        EXPECT_EQ(f.States(), IdleStates(c.bands));
        EXPECT_EQ(f.dlg().clockOn, 0);
        EXPECT_FALSE(f.dlg().GetDlgItem(CFileExportDlg::IDC_CLOCK)->isVisible());
    }
}

// Escape, the close button and Exit while stopping: the question, then the dialog stays
// until the worker has ended and leaves a resumable package.
TEST(FileExportDlg, ClosingWhileAJobRunsAsksStopsAndWaitsForTheWorker) {
    LanguageGuard language;
    g_language = 1;
    struct Case {
        const char* what;
        std::function<void(ExportFixture&)> close;
        bool asks;
    } cases[] = {
        {"Escape", [](ExportFixture& f) { QTest::keyClick(&f.dlg(), Qt::Key_Escape); }, true},
        {"close button", [](ExportFixture& f) { EXPECT_FALSE(f.dlg().close()); }, true},
        {"Exit while stopping",
         [](ExportFixture& f) {
             f.Click(CFileExportDlg::IDC_STOP);
             f.Click(CFileExportDlg::IDOK);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportFixture f(GeoRecipe(600, 600, 3));
        CFileExportDlg& d = f.dlg();
        if (c.asks) {
            f.Answer({MbResult::No});
            f.Click(CFileExportDlg::IDC_START);
            c.close(f);
            ASSERT_EQ(f.questions->asked.size(), 1u);
            EXPECT_EQ(f.questions->asked[0].text, "An export is running. Stop it and close?");
            EXPECT_EQ(f.questions->asked[0].buttons, MbButtons::YesNo);
            EXPECT_EQ(f.States(), kRunningStates) << "declined: the job goes on";
            EXPECT_EQ(f.manager.image.stopRequested.load(), 0);
            f.Answer({MbResult::Yes});
        } else {
            f.Answer({});
            f.Click(CFileExportDlg::IDC_START);
        }
        c.close(f);
        // The worker still waits for its first message: the dialog must stay.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(f.manager.image.stopRequested.load(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 60000));
        EXPECT_FALSE(d.IsJobRunning());
        EXPECT_EQ(f.manager.image.progressWindow, nullptr);
        const SplitConfigState config = ReadConfig(f);
        EXPECT_EQ(config.status, 0);
        EXPECT_EQ(config.first, 0) << "resumable after the first tile";
    }
}

// An application that quits from inside the dialog's loop destroys it with the job running:
// the dialog stops the job and serves its messages until the worker has ended.
TEST(FileExportDlg, DestroyedWithAJobRunningStopsItFirst) {
    ExportFixture f(GeoRecipe(600, 600, 3));
    f.Answer({});
    f.Click(CFileExportDlg::IDC_START);
    ASSERT_TRUE(f.dlg().IsJobRunning());
    f.DestroyDialog();
    EXPECT_EQ(f.manager.image.progressWindow, nullptr);
    const SplitConfigState config = ReadConfig(f);
    EXPECT_EQ(config.status, 0);
    EXPECT_EQ(config.first, 0) << "stopped after the first tile";
}

// A source whose second half cannot be read: the export completes and then warns that tiles
// were left partly white, instead of reporting a clean completion.
TEST(FileExportDlg, CompletionWarnsOfTilesTheDamagedSourceLeftWhite) {
    LanguageGuard language;
    g_language = 1;
    ExportFixture f(GeoRecipe(600, 300, 3));
    const auto size = std::filesystem::file_size(f.source);
    std::filesystem::resize_file(f.source, size * 6 / 10);
    f.RunJob({});
    EXPECT_NE(f.Status().find("File export completed!"), std::string::npos) << f.Status();
    ASSERT_EQ(f.questions->asked.size(), 1u);
    EXPECT_NE(f.questions->asked[0].text.find("The image file is damaged"), std::string::npos)
        << f.questions->asked[0].text;
    EXPECT_EQ(f.questions->asked[0].icon, MbIcon::Exclamation);
    EXPECT_EQ(f.States(), IdleStates(3));
}

// The folder of the last export is proposed again (a stopped export is continued there); a
// folder that has gone since is not.
TEST(FileExportDlg, ProposesTheFolderOfTheLastExport) {
    LanguageGuard language;
    g_language = 1;
    QSettings().remove(kOutputFolderKey);
    ExportFixture f(GeoRecipe(300, 300, 3));
    const std::string gone = f.temp.File("gone");
    ASSERT_TRUE(CreateOneDirectory(gone));
    struct Case {
        const char* what;
        std::string folder;
        bool removeAfter;
        std::string proposed;
    } cases[] = {
        {"an export ran", f.out, false, f.out},
        {"the folder has gone since", gone, true, QDir::homePath().toStdString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.dlg().outputPath = c.folder;
        f.dlg().UpdateControls();
        f.RunJob({});
        if (c.removeAfter) std::filesystem::remove_all(c.folder);
        CFileExportDlg fresh(f.manager.image, f.manager.correction);
        EXPECT_EQ(fresh.outputPath, c.proposed);
        EXPECT_EQ(static_cast<QLineEdit*>(fresh.GetDlgItem(CFileExportDlg::IDC_OUTPUT_PATH))
                      ->text()
                      .toStdString(),
                  c.proposed);
    }
    QSettings().remove(kOutputFolderKey);
}

// The image information is shown whole in either language, with long coordinates too: every
// line fits the label and the label fits the dialog.
TEST(FileExportDlg, ImageInformationIsShownWholeInBothLanguages) {
    LanguageGuard language;
    for (int lang : {0, 1}) {
        SCOPED_TRACE(lang);
        g_language = lang;
        ImageRecipe recipe = GeoRecipe(300, 200, 3);
        ExportFixture f(recipe);
        // Survey numbers as large as a national grid gives them.
        f.manager.correction.north = 4282661.125;
        f.manager.correction.south = -4282261.5;
        f.manager.correction.west = 39500000.25;
        f.manager.correction.east = 39501200.75;
        CFileExportDlg d(f.manager.image, f.manager.correction);
        d.show();
        QApplication::processEvents();
        auto* info = static_cast<QLabel*>(d.GetDlgItem(CFileExportDlg::IDC_INFO));
        const QFontMetrics fm(info->font());
        ASSERT_TRUE(info->text().contains("4282661.125")) << info->text().toStdString();
        for (QString line : info->text().split('\n')) {
            while (line.endsWith(' ')) line.chop(1);  // what is seen of it
            EXPECT_LE(fm.horizontalAdvance(line), info->contentsRect().width())
                << line.toStdString();
        }
        EXPECT_LE(fm.lineSpacing() * info->text().split('\n').size(),
                  info->contentsRect().height() + fm.leading() + 2);
        EXPECT_TRUE(d.rect().contains(info->geometry()));
    }
}

// A source the fast route cannot serve (GDAL told to resample reduced reads): once the export
// has completed, the dialog says that the tiles were read one by one and why.
TEST(FileExportDlg, CompletionSaysWhyTheTilesWereReadOneByOne) {
    LanguageGuard language;
    g_language = 1;
    ExportFixture f(GeoRecipe(600, 300, 3));
    ASSERT_TRUE(WriteSourceImage(f.source, "GTiff", 600, 300, 3, GDT_Byte,
                                 [](int x, int y, int b) { return (x + 3 * y + 40 * b) % 256; },
                                 {}));
    ASSERT_TRUE(f.manager.LoadImage(f.source));
    CPLSetConfigOption("GDAL_RASTERIO_RESAMPLING", "BILINEAR");
    f.RunJob({});
    CPLSetConfigOption("GDAL_RASTERIO_RESAMPLING", nullptr);
    EXPECT_NE(f.Status().find("File export completed!"), std::string::npos) << f.Status();
    ASSERT_EQ(f.questions->asked.size(), 1u);
    EXPECT_NE(f.questions->asked[0].text.find("This split reads the image tile by tile "
                                              "(GDAL_RASTERIO_RESAMPLING=BILINEAR)"),
              std::string::npos)
        << f.questions->asked[0].text;
    EXPECT_EQ(f.questions->asked[0].icon, MbIcon::Information);
    EXPECT_EQ(f.States(), IdleStates(3));
}
