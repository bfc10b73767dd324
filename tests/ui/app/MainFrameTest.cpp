/*
 * Drives a shown main frame to check which commands are enabled or checked before an image and for
 * each correction type, the window title, the status panes and the base scale. Opening runs
 * through one pipeline: successful and failed opens, the file dialog hook and a call from a worker
 * thread are checked against title, panes and view. The last test toggles the output pane and
 * toolbar, reads the toolbar's order and answers the modal about box from a queued timer.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusTipEvent>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <thread>

#include "app/AboutDlg.h"
#include "app/Application.h"
#include "app/CommandIds.h"
#include "app/OutputWnd.h"
#include "platform/Texts.h"
#include "ui/UiTestSupport.h"

namespace {
struct Expect {
    uint32_t id;
    bool enabled;
};

// Command states are refreshed first, so they reflect the manager as the test last set it; a
// failed ASSERT leaves only this helper, and when labels each failure.
void ExpectStates(CMainFrame& f, std::initializer_list<Expect> expected, const char* when) {
    f.UpdateCommandUI();
    for (const Expect& e : expected) {
        QAction* a = f.CommandAction(e.id);
        ASSERT_NE(a, nullptr) << e.id;
        EXPECT_EQ(a->isEnabled(), e.enabled) << "command " << e.id << " " << when;
    }
}

// Restores the language when a test changed it.
struct LanguageGuard {
    // The language is captured at construction and written back at scope end, even when an
    // assertion ends the test early.
    int32_t saved = g_language;
    ~LanguageGuard() { g_language = saved; }
};
}  // namespace

TEST(MainFrame, CommandTableBeforeAnyImage) {
    FrameFixture f;
    // Of the listed commands only opening, exit, about and the two view toggles are enabled before
    // an image; the language entries are off too.
    ExpectStates(f.frame(),
                 {{ID_FILE_OPEN, true},
                  {ID_APP_EXIT, true},
                  {ID_APP_ABOUT, true},
                  {ID_VIEW_TOOLBAR, true},
                  {ID_VIEW_OUTPUT, true},
                  {ID_FILE_EXPORT, false},
                  {ID_EXPORT_GCP, false},
                  {ID_MAP_ZOOM_IN, false},
                  {ID_MAP_ZOOM_OUT, false},
                  {ID_MAP_FULL_EXTENT, false},
                  {ID_MAP_PAN, false},
                  {ID_PICK_POINT, false},
                  {ID_BOUNDARY, false},
                  {ID_MEASURE, false},
                  {ID_LANGUAGE_CHINESE, false},
                  {ID_LANGUAGE_ENGLISH, false}},
                 "before any image");
    EXPECT_TRUE(f.frame().CommandAction(ID_LANGUAGE_CHINESE)->isChecked());
    EXPECT_FALSE(f.frame().CommandAction(ID_LANGUAGE_ENGLISH)->isChecked());
    EXPECT_TRUE(f.frame().CommandAction(ID_VIEW_TOOLBAR)->isChecked());
    EXPECT_TRUE(f.frame().CommandAction(ID_VIEW_OUTPUT)->isChecked());
    EXPECT_EQ(f.frame().CommandAction(ID_FILE_OPEN)->shortcut(), QKeySequence("Ctrl+O"));
    // The global main frame pointer refers to this fixture's frame.
    EXPECT_EQ(g_mainFrame, &f.frame());
}

TEST(MainFrame, ImgImageKeepsPickingOffAndExportOnWhateverTheCorrection) {
    FrameFixture f;
    // A geotransform with origin east 1000, north 5000 and 2-unit pixels.
    const ImageRecipe recipe = Georeferenced(MakeRecipe(60, 40, 1), {1000, 2, 0, 5000, 0, -2});
    const std::string path = f.Write("sheet.img", "HFA", recipe);
    ASSERT_TRUE(f.Open(path));
    EXPECT_EQ(f.manager().imageType, 7);
    // correctType is set directly; for this image picking stays off while boundary, export and the
    // map tools stay on for 0, 1 and 2 alike.
    for (int32_t type : {0, 1, 2}) {
        f.manager().correction.correctType = type;
        ExpectStates(f.frame(),
                     {{ID_PICK_POINT, false},
                      {ID_BOUNDARY, true},
                      {ID_FILE_EXPORT, true},
                      {ID_EXPORT_GCP, true},
                      {ID_MAP_ZOOM_IN, true},
                      {ID_MEASURE, true}},
                     type == 0   ? "img, type 0"
                     : type == 1 ? "img, type 1"
                                 : "img, type 2");
    }
}

TEST(MainFrame, JpgImageFollowsItsCorrectionType) {
    FrameFixture f;
    const std::string path = f.Write("photo.jpg", "JPEG", MakeRecipe(64, 48, 3));
    ASSERT_TRUE(f.Open(path));
    // A JPEG opened without a correction file starts at type 0, with picking and boundary on and
    // export off.
    EXPECT_EQ(f.manager().correction.correctType, 0);
    ExpectStates(f.frame(),
                 {{ID_PICK_POINT, true},
                  {ID_BOUNDARY, true},
                  {ID_FILE_EXPORT, false},
                  {ID_EXPORT_GCP, false}},
                 "jpg without correction");
    // The first control point makes it a control-point image.
    f.manager().correction.correctType = 1;
    ExpectStates(f.frame(),
                 {{ID_PICK_POINT, true},
                  {ID_BOUNDARY, false},
                  {ID_FILE_EXPORT, true},
                  {ID_EXPORT_GCP, true}},
                 "jpg with control points");
    // Type 2 turns picking off and export on.
    f.manager().correction.correctType = 2;
    ExpectStates(f.frame(), {{ID_PICK_POINT, false}, {ID_BOUNDARY, true}, {ID_FILE_EXPORT, true}},
                 "jpg with a boundary");
}

TEST(MainFrame, TitleAtStartUpAndAfterOpening) {
    TempDir dir;
    // A Chinese file name checks that a non-ASCII path comes back unchanged in the title.
    const std::string path = dir.File("地图.bmp");
    ASSERT_TRUE(WriteTestImage(path, "BMP", MakeRecipe(20, 10, 3)));
    {
        CTessarilApp app;
        ASSERT_TRUE(app.InitInstance({"tessaril"}));
        EXPECT_EQ(app.MainFrame()->windowTitle(), "Tessaril 3.0");
        EXPECT_FALSE(app.MainFrame()->mapManage.IsImageLoaded());
        ASSERT_TRUE(app.MainFrame()->OpenImage(path));
        EXPECT_EQ(app.MainFrame()->windowTitle(), QString::fromStdString(path));
    }
    {
        // An image on the command line is opened once the window is up.
        CTessarilApp app;
        ASSERT_TRUE(app.InitInstance({"tessaril", QString::fromStdString(path)}));
        EXPECT_EQ(app.MainFrame()->windowTitle(), QString::fromStdString(path));
        EXPECT_TRUE(app.MainFrame()->mapManage.IsImageLoaded());
    }
    CTessarilApp app;
    // Two image arguments make start-up fail.
    EXPECT_FALSE(app.InitInstance({"tessaril", "a.tif", "b.tif"}));
}

TEST(MainFrame, InfoBarPanesAndTheBaseScale) {
    LanguageGuard language;
    FrameFixture f;
    CMainFrame& m = f.frame();
    // Panes 0 and 2 to 5 are checked; the progress pane runs from 0 to 100 and starts at 0.
    EXPECT_EQ(m.PaneText(0), QString::fromUtf8("就绪"));
    EXPECT_TRUE(m.PaneText(2).startsWith(QString::fromUtf8("像素坐标:")));
    EXPECT_TRUE(m.PaneText(3).startsWith(QString::fromUtf8("测量坐标:")));
    EXPECT_TRUE(m.PaneText(4).startsWith(QString::fromUtf8("影像大小:")));
    EXPECT_TRUE(m.PaneText(5).startsWith(QString::fromUtf8("基础比例:")));
    EXPECT_EQ(m.ProgressPane()->minimum(), 0);
    EXPECT_EQ(m.ProgressPane()->maximum(), 100);
    EXPECT_EQ(m.ProgressPane()->value(), 0);

    // Command prompts show in pane 0; an empty prompt brings back the idle text.
    QStatusTipEvent tip(QString::fromUtf8("地图放大"));
    QApplication::sendEvent(&m, &tip);
    EXPECT_EQ(m.PaneText(0), QString::fromUtf8("地图放大"));
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(&m, &none);
    EXPECT_EQ(m.PaneText(0), QString::fromUtf8("就绪"));

    const std::string path = f.Write("wide.jpg", "JPEG", MakeRecipe(2000, 1000, 1));
    ASSERT_TRUE(f.Open(path));
    EXPECT_EQ(m.PaneText(4), QString::fromUtf8("影像大小: 2000x1000x1"));
    EXPECT_EQ(m.PaneText(5), QString::fromUtf8("基础比例"));  // no correction yet

    // East 0 to 1000 over 2000 columns and north 0 to 500 over 1000 rows give 0.5 per pixel each
    // way, which the pane shows and the dataset's transform now holds with origin (0, 500) and row
    // step -0.5.
    f.manager().correction.SetBoundary(0, 500, 1000, 0);  // west, north, east, south
    m.RefreshScaleText();
    EXPECT_EQ(m.PaneText(5), QString::fromUtf8("基础比例:0.500000, 0.500000"));
    double gt[6] = {};
    {
        // The image lock is held only while the transform is read; the scope releases it before
        // the checks.
        auto lock = f.manager().image.Lock();
        f.manager().image.dataset->GetGeoTransform(gt);
    }
    EXPECT_DOUBLE_EQ(gt[0], 0);
    EXPECT_DOUBLE_EQ(gt[1], 0.5);
    EXPECT_DOUBLE_EQ(gt[3], 500);
    EXPECT_DOUBLE_EQ(gt[5], -0.5);

    // Language 1 switches the pane to English.
    g_language = 1;
    m.RefreshScaleText();
    EXPECT_EQ(m.PaneText(5), "base scale:0.500000, 0.500000");
}

TEST(MainFrame, PointerTextsFollowThePointer) {
    LanguageGuard language;
    FrameFixture f(400, 300);
    // Before any image the coordinate panes hold only their labels.
    f.Move(QPoint(10, 10), Qt::NoButton);
    EXPECT_EQ(f.frame().PaneText(3), QString::fromUtf8("测量坐标:"));
    EXPECT_EQ(f.frame().PaneText(2), QString::fromUtf8("像素坐标:"));

    // A JPG of height 30 without a correction file: the boundary is the pixel grid, north up.
    ASSERT_TRUE(f.Open(f.Write("p.jpg", "JPEG", MakeRecipe(40, 30, 3))));
    const QPoint at(123, 77);
    f.Move(at, Qt::NoButton);
    // The survey point the manager computes for this screen position; at type 0 pane 3 shows only
    // its label and a space.
    const Coordinate s = f.manager().ScreenToSurvey(at.x(), at.y());
    EXPECT_EQ(f.frame().PaneText(3), QString::fromUtf8("测量坐标: "));
    // Column from s.y and row from 30 - s.x, rounded by adding 0.5: s = (20.4, 12.6) gives px 13,
    // py 10.
    const int px = static_cast<int>(s.y + 0.5), py = static_cast<int>(30 - s.x + 0.5);
    EXPECT_EQ(f.frame().PaneText(2), QString::fromUtf8("像素坐标:%1, %2").arg(px).arg(py));

    f.manager().correction.correctType = 2;
    // The same point is moved to again so the panes are written with the new type.
    f.Move(at, Qt::NoButton);
    char buf[128];
    std::snprintf(buf, sizeof buf, "测量坐标:%.3f, %.3f", s.x, s.y);
    EXPECT_EQ(f.frame().PaneText(3), QString::fromUtf8(buf));

    g_language = 1;
    f.Move(at, Qt::NoButton);
    std::snprintf(buf, sizeof buf, "survey x,y:%.3f, %.3f", s.x, s.y);
    EXPECT_EQ(f.frame().PaneText(3), QString::fromUtf8(buf));
    EXPECT_EQ(f.frame().PaneText(2), QString("pixel x,y:%1, %2").arg(px).arg(py));
}

TEST(MainFrame, OpenPipelineAcceptsTheFourTypesAndLeavesNothingAfterAFailure) {
    FrameFixture f;
    const ImageRecipe recipe = MakeRecipe(30, 20, 3);
    const std::string good = f.Write("sheet.Tif", "GTiff", recipe);
    ASSERT_TRUE(f.Open(good));
    // The .Tif spelling still opens, as type 6 with no tool mode and listener key 10.
    EXPECT_EQ(f.manager().imageType, 6);
    EXPECT_EQ(f.manager().toolRegistry->toolMode, ToolNone);
    EXPECT_EQ(f.manager().toolRegistry->activeListenerKey, 10);
    EXPECT_EQ(f.frame().windowTitle(), QString::fromStdString(good));

    // Three opens that must fail: a valid GeoTIFF named .tiff, 300 bytes of junk named .bmp and a
    // file that does not exist.
    const std::string tiff = f.Write("sheet.tiff", "GTiff", recipe);
    const std::string junk = f.dir.File("junk.bmp");
    WriteFileBytes(junk, std::string(300, '\x11'));
    for (const std::string& bad : {tiff, junk, f.dir.File("missing.jpg")}) {
        SCOPED_TRACE(bad);
        // Each round starts from a loaded image with the measure tool running, so a failed open
        // has to clear both the image and the enabled map commands.
        ASSERT_TRUE(f.Open(good));
        f.frame().RunCommand(ID_MEASURE);
        EXPECT_FALSE(f.Open(bad));
        EXPECT_FALSE(f.manager().IsImageLoaded());
        EXPECT_TRUE(f.manager().imagePath.empty());
        EXPECT_FALSE(f.manager().image.IsOpen());
        ExpectStates(f.frame(),
                     {{ID_MAP_ZOOM_IN, false},
                      {ID_MAP_FULL_EXTENT, false},
                      {ID_MEASURE, false},
                      {ID_FILE_OPEN, true}},
                     "after a failed open");
        // The view shows its empty state, not the closed image.
        const QImage screen = f.Screen();
        // Grey at the centre and black at the corner pixel are what the empty view draws.
        EXPECT_EQ(screen.pixel(200, 150), kGrey);
        EXPECT_EQ(screen.pixel(0, 0), qRgb(0, 0, 0));  // the outline
    }

    // The open command goes through the file dialog; cancelling it changes nothing.
    ASSERT_TRUE(f.Open(good));
    // With the hook returning an empty path the command opens nothing and the image stays loaded.
    f.view().chooseImageFile = [] { return std::string(); };
    f.frame().RunCommand(ID_FILE_OPEN);
    EXPECT_TRUE(f.manager().IsImageLoaded());
    const std::string other = f.Write("other.bmp", "BMP", MakeRecipe(8, 8, 3));
    // A returned path is opened, replacing the image and updating the size pane.
    f.view().chooseImageFile = [&] { return other; };
    f.frame().RunCommand(ID_FILE_OPEN);
    EXPECT_EQ(f.manager().imagePath, other);
    EXPECT_EQ(f.frame().PaneText(4), QString::fromUtf8("影像大小: 8x8x3"));
}

// A worker (the compute job) opens its result through the same pipeline; the windows are
// changed on the UI thread while the worker waits.
TEST(MainFrame, OpenFromAWorkerThreadRunsOnTheUiThread) {
    FrameFixture f;
    const std::string path = f.Write("turned.bmp", "BMP", MakeRecipe(24, 12, 3));
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    // OpenImage and RefreshScaleText are called off the UI thread while the window changes happen
    // on the UI thread, so the main thread must keep processing events while the worker runs.
    std::thread worker([&] {
        result = f.frame().OpenImage(path) ? 1 : 0;
        f.frame().RefreshScaleText();
        done = true;
    });
    // Up to 2000 rounds of at most 10 ms of event processing plus a 1 ms sleep; join then waits
    // for the worker in any case.
    for (int i = 0; i < 2000 && !done; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(f.frame().windowTitle(), QString::fromStdString(path));
    EXPECT_EQ(f.frame().PaneText(4), QString::fromUtf8("影像大小: 24x12x3"));
    // A non-null back buffer shows the view drew the image opened from the worker.
    EXPECT_FALSE(f.view().Drawing().BackBuffer().isNull());
}

TEST(MainFrame, ViewEntriesAndTheAboutBox) {
    FrameFixture f;
    CMainFrame& m = f.frame();
    // The output pane is visible: its entry changes nothing.
    m.RunCommand(ID_VIEW_OUTPUT);
    EXPECT_TRUE(m.OutputPane()->isVisible());
    EXPECT_EQ(m.OutputPane()->windowTitle(), QString::fromUtf8("影像校正"));
    EXPECT_EQ(m.OutputPane()->Tabs()->count(), 1);
    EXPECT_EQ(m.OutputPane()->Tabs()->tabText(0), QString::fromUtf8("校正"));
    // Closed or hidden, the pane and the toolbar come back with their View entries.
    struct Toggle {
        QWidget* window;
        uint32_t id;
    } toggles[] = {{m.OutputPane(), ID_VIEW_OUTPUT}, {m.ToolBar(), ID_VIEW_TOOLBAR}};
    // Hiding the window unchecks its entry at the next command update; running the entry shows it
    // and checks it again.
    for (const Toggle& t : toggles) {
        t.window->hide();
        m.UpdateCommandUI();
        EXPECT_FALSE(m.CommandAction(t.id)->isChecked()) << t.id;
        m.RunCommand(t.id);
        EXPECT_TRUE(t.window->isVisible()) << t.id;
        EXPECT_TRUE(m.CommandAction(t.id)->isChecked()) << t.id;
    }
    EXPECT_EQ(m.ToolBar()->windowTitle(), QString::fromUtf8("标准"));
    // Ten buttons, three separators, in the toolbar's order.
    const QList<QAction*> buttons = m.ToolBar()->actions();
    // Each button's data holds its command id; index 2 is a separator.
    ASSERT_EQ(buttons.size(), 13);
    EXPECT_EQ(buttons[0]->data().toUInt(), ID_FILE_OPEN);
    EXPECT_TRUE(buttons[2]->isSeparator());
    EXPECT_EQ(buttons[7]->data().toUInt(), ID_MEASURE);
    EXPECT_EQ(buttons[12]->data().toUInt(), ID_APP_ABOUT);
    EXPECT_EQ(buttons[3]->toolTip(), QString::fromUtf8("放大"));
    EXPECT_EQ(buttons[3]->statusTip(), QString::fromUtf8("地图放大"));

    QString caption, texts;
    // RunCommand blocks in the about box's modal loop, so this zero-delay timer fires inside it:
    // it records the caption and every label's text, then accepts; any other modal window is
    // closed so the test does not hang.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* dlg = qobject_cast<CAboutDlg*>(w)) {
            caption = dlg->windowTitle();
            for (QLabel* l : dlg->findChildren<QLabel*>()) texts += l->text() + "|";
            dlg->accept();
        } else if (w) {
            w->close();
        }
    });
    m.RunCommand(ID_APP_ABOUT);
    EXPECT_EQ(caption, QString::fromUtf8("关于 Tessaril3"));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Tessaril  3.0 版"))) << texts.toStdString();
    // The build date line must match CAboutDlg::BuildDate exactly.
    EXPECT_TRUE(texts.contains("Build Date:" + CAboutDlg::BuildDate())) << texts.toStdString();
}
