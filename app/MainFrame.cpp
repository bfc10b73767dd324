/*
 * Implements the main window, which builds one QAction per command-table entry and places those
 * actions in the menus and the toolbar beside a six-pane status bar. A triggered command goes to
 * the view first and then to the frame's own handlers. Enable and check state is recomputed from
 * CurrentCommandContext on a timer, whenever a menu opens and after each command. Opening an image
 * and setting pane text run on the UI thread through CallOnThreadOf. The control-point pane
 * reports progress, job changes and re-opens back here through hooks, and a close waits until any
 * running job has ended.
 */
#include "app/MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <cstdio>

#include "app/AboutDlg.h"
#include "app/CommandIds.h"
#include "app/OutputWnd.h"
#include "app/PackagePreview.h"
#include "app/Tessaril3View.h"
#include "georef/TurnedPair.h"
#include "georef/ui/CorrectDlg.h"
#include "georef/ui/PointFileCommands.h"
#include "mapview/MapRenderer.h"
#include "mapview/OpenPipeline.h"
#include "mapview/ui/MouseListenerView.h"
#include "output/ui/ComputeJob.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/UiThread.h"
#include "res/Artwork.h"

namespace {
// Minimum widths in pixels of panes 0 to 5; pane 1's value is the progress bar's fixed width.
constexpr int kPaneWidths[CMainFrame::kInfoPaneCount] = {160, 180, 160, 160, 160, 160};
const char* const kIdleText = "就绪";
// Texts of panes 2 to 5 at creation.
const char* const kPaneInitialTexts[CMainFrame::kInfoPaneCount] = {
    nullptr, nullptr, "像素坐标:", "测量坐标:", "影像大小:", "基础比例:"};
// The polling period for the enable rules, so the end of a job shows in the menus within a quarter
// second.
constexpr int kCommandRefreshMs = 250;

// Formats a text pair, in the language Tr picks, with printf rules: the argument types must match
// the format, and snprintf cuts any output beyond 255 bytes.
template <typename... Args>
QString Format(const TextPair& pair, Args... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, Tr(pair), args...);
    return QString::fromUtf8(buf);
}
}  // namespace

CMainFrame::CMainFrame() {
    setObjectName("mainFrame");
    setWindowIcon(ApplicationIcon());
    // The tool registry owns the listener through the unique_ptr and finds it under
    // kToolListenerKey.
    mapManage.toolRegistry->listeners[kToolListenerKey] = std::make_unique<CMouseListenerView>();
    BoundDesktopBlockCache();

    // The view holds the frame and the map manager by reference and must not outlive them, which
    // is why the destructor deletes it first.
    view_ = new CTessaril3View(*this, mapManage, this);
    setCentralWidget(view_);
    // Order matters. The menus and the toolbar look actions up with at(), which throws until
    // CreateCommands has filled actions_. The info bar must exist before the correct pane's hooks
    // use progress_, and the output pane must exist before SetCorrectPage.
    CreateCommands();
    CreateMenus();
    CreateToolBar();
    CreateInfoBar();
    outputPane_ = new COutputWnd(this);
    addDockWidget(Qt::BottomDockWidgetArea, outputPane_);
    setDockNestingEnabled(true);
    CreateCorrectPane();

    // The enable rules follow the state whenever it may have changed; a short timer also
    // catches changes made elsewhere (the control-point pane, a finished job).
    commandTimer_ = new QTimer(this);
    connect(commandTimer_, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    commandTimer_->start(kCommandRefreshMs);
    // One immediate pass, so the first paint already shows the right enabled states instead of
    // waiting for the timer.
    UpdateCommandUI();
    // A first start without saved state takes most of the screen, up to a comfortable size.
    QSize size(1180, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size);
    g_mainFrame = this;
}

CMainFrame::~CMainFrame() {
    // The view refers to the map manager, a member that goes before the child windows would.
    delete view_;
    view_ = nullptr;
}

void CMainFrame::CreateCommands() {
    for (const CommandInfo& c : CommandInfos()) {
        // The frame is the parent of each action, so the actions go with it. The id is stored as
        // data and captured by value in the lambda.
        auto* a = new QAction(QString::fromUtf8(c.label), this);
        if (c.prompt) a->setStatusTip(QString::fromUtf8(c.prompt));
        if (c.tooltip) a->setToolTip(QString::fromUtf8(c.tooltip));
        a->setData(c.id);
        const uint32_t id = c.id;
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        actions_[c.id] = a;
    }
    // These two lines rely on both ids being in CommandInfos.
    actions_[ID_FILE_OPEN]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    actions_[ID_MAP_ONE_TO_ONE]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    // Only these four actions are checkable, and UpdateCommandUI applies s.checked only to
    // checkable actions.
    for (uint32_t id : {ID_VIEW_TOOLBAR, ID_VIEW_OUTPUT, ID_LANGUAGE_CHINESE, ID_LANGUAGE_ENGLISH})
        actions_[id]->setCheckable(true);
}

void CMainFrame::CreateMenus() {
    struct Menu {
        const char* title;
        std::vector<uint32_t> ids;  // 0: separator
    };
    const Menu menus[] = {
        {"文件(&F)",
         {ID_FILE_OPEN, 0, ID_FILE_EXPORT, ID_EXPORT_GCP, ID_PREVIEW_PACKAGE, 0, ID_IMPORT_POINTS,
          ID_EXPORT_POINTS, 0, ID_APP_EXIT}},
        {"地图(&M)",
         {ID_MAP_ZOOM_IN, ID_MAP_ZOOM_OUT, ID_MAP_FULL_EXTENT, ID_MAP_ONE_TO_ONE, ID_MAP_PAN}},
        {"操作(&O)", {ID_PICK_POINT, ID_BOUNDARY, 0, ID_MEASURE}},
        {"视图(&V)", {ID_VIEW_TOOLBAR, ID_VIEW_OUTPUT}},
        {"语言(&L)", {ID_LANGUAGE_CHINESE, ID_LANGUAGE_ENGLISH}},
        {"帮助(&H)", {ID_APP_ABOUT}},
    };
    for (const Menu& m : menus) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.title));
        // Opening a menu applies the rules at once, so its entries never show state from before
        // the last timer tick.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
        for (uint32_t id : m.ids) {
            if (id == 0)
                menu->addSeparator();
            else
                menu->addAction(actions_.at(id));
        }
    }
}

void CMainFrame::CreateToolBar() {
    toolBar_ = new QToolBar(QString::fromUtf8("标准"), this);
    // saveState and restoreState find toolbars by object name, so a saved layout applies only
    // while this name stays the same.
    toolBar_->setObjectName("standardToolBar");
    toolBar_->setIconSize(QSize(kToolbarButtonSize, kToolbarButtonSize));
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    int picture = 0;
    for (uint32_t id : ToolbarLayout()) {
        if (id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        actions_.at(id)->setIcon(ToolbarIcon(picture++));
        toolBar_->addAction(actions_.at(id));
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
}

void CMainFrame::CreateInfoBar() {
    QStatusBar* bar = statusBar();
    for (int i = 0; i < kInfoPaneCount; ++i) {
        QWidget* w;
        // Pane 1 is the progress bar and leaves panes_[1] null; SetPaneText and PaneText check for
        // that.
        if (i == 1) {
            progress_ = new QProgressBar(bar);
            progress_->setRange(0, 100);
            progress_->setValue(0);
            progress_->setTextVisible(false);
            progress_->setFixedWidth(kPaneWidths[i]);
            w = progress_;
        } else {
            auto* label = new QLabel(bar);
            // The pane keeps at least its width and grows with a longer text, so coordinates
            // are never cut off.
            label->setMinimumWidth(kPaneWidths[i]);
            label->setText(i == 0 ? QString::fromUtf8(kIdleText)
                                  : QString::fromUtf8(kPaneInitialTexts[i]) + QString(12, ' '));
            panes_[i] = label;
            w = label;
        }
        bar->addWidget(w);
    }
}

bool CMainFrame::event(QEvent* e) {
    // Command prompts go to pane 0 and leave the other panes in place.
    if (e->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        // Qt sends an empty tip when the pointer leaves an entry, which restores the idle text
        // instead of blanking the pane.
        panes_[0]->setText(tip.isEmpty() ? QString::fromUtf8(kIdleText) : tip);
        // Returning true keeps QMainWindow from showing the tip as a temporary status-bar message,
        // which would cover the panes.
        return true;
    }
    return QMainWindow::event(e);
}

void CMainFrame::CreateCorrectPane() {
    correctPane_ = new CCorrectDlg(mapManage);
    outputPane_->SetCorrectPage(correctPane_);
    CorrectPaneHooks& hooks = correctPane_->hooks;
    hooks.refreshScaleText = [this] { RefreshScaleText(); };
    hooks.showProgress = [this](int value) { progress_->setValue(value); };
    hooks.openImage = [this](const std::string& path) { return OpenImage(path); };
    // startComputeJob is a free function; the other hooks capture this and depend on the frame
    // still existing when the pane calls them.
    hooks.startComputeJob = StartComputeJob;
    hooks.jobStateChanged = [this] {
        UpdateCommandUI();
        // A close put off by closeEvent is tried again once the pane reports that its job has
        // ended.
        if (closeAfterJob_ && !correctPane_->IsJobRunning()) close();
    };
    // OpenImage also calls this after a failed open, so the pane drops the rows of the image that
    // was closed.
    reloadCorrectPane = [this] {
        correctPane_->ReloadFromModel();
        correctPane_->UpdateButtons();
    };
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    // A running compute job still uses the window's objects: close once it has ended.
    if (correctPane_ && correctPane_->IsJobRunning()) {
        // Ignoring the event keeps the window open. jobStateChanged calls close() again once the
        // job has ended, and only then is the window state saved.
        closeAfterJob_ = true;
        e->ignore();
        return;
    }
    SaveWindowState();
    QMainWindow::closeEvent(e);
}

void CMainFrame::SaveWindowState() const {
    QSettings settings;
    // QSettings here uses the organization and application names set at start-up.
    settings.setValue("MainFrame/geometry", saveGeometry());
    settings.setValue("MainFrame/state", saveState());
}

void CMainFrame::RestoreWindowState() {
    QSettings settings;
    // A missing key yields an empty array, which restoreGeometry and restoreState reject, so the
    // constructor's size and the default layout stay.
    restoreGeometry(settings.value("MainFrame/geometry").toByteArray());
    restoreState(settings.value("MainFrame/state").toByteArray());
}

void CMainFrame::SetPaneText(int pane, const QString& text) {
    // Out-of-range panes are dropped without a word, and pane 1, which has no label, is ignored
    // inside the lambda.
    if (pane < 0 || pane >= kInfoPaneCount) return;
    CallOnThreadOf(this, [&] {
        if (panes_[pane]) panes_[pane]->setText(text);
    });
}

QString CMainFrame::PaneText(int pane) const {
    // Pane 1 and out-of-range indices give an empty string.
    if (pane < 0 || pane >= kInfoPaneCount || panes_[pane] == nullptr) return QString();
    return panes_[pane]->text();
}

QAction* CMainFrame::CommandAction(uint32_t id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

CommandContext CMainFrame::CurrentCommandContext() const {
    CommandContext c;
    c.imageLoaded = mapManage.IsImageLoaded();
    c.imageType = mapManage.imageType;
    c.correctType = mapManage.correction.correctType;
    c.toolbarVisible = toolBar_ && toolBar_->isVisible();
    c.outputPaneVisible = outputPane_ && outputPane_->isVisible();
    c.language = g_language;
    c.jobRunning = correctPane_ && correctPane_->IsJobRunning();
    return c;
}

void CMainFrame::UpdateCommandUI() {
    const CommandContext c = CurrentCommandContext();
    for (auto& [id, action] : actions_) {
        const CommandState s = EvaluateCommand(id, c);
        action->setEnabled(s.enabled);
        if (action->isCheckable()) action->setChecked(s.checked);
    }
}

void CMainFrame::RunCommand(uint32_t id) {
    // Checks the rules again against fresh state, so a call from code cannot run a command whose
    // entry would show as disabled.
    if (!EvaluateCommand(id, CurrentCommandContext()).enabled) return;
    OnCommand(id);
}

void CMainFrame::OnCommand(uint32_t id) {
    // The view handles the map commands; the frame what is left.
    if (!view_->OnCommand(id)) {
        switch (id) {
            case ID_APP_EXIT:
                close();
                break;
            case ID_APP_ABOUT:
                OnAppAbout();
                break;
            case ID_VIEW_TOOLBAR:
                OnViewToolbar();
                break;
            case ID_VIEW_OUTPUT:
                OnViewOutputPane();
                break;
            case ID_IMPORT_POINTS:
                if (correctPane_) ImportControlPoints(mapManage, *correctPane_, this);
                break;
            case ID_EXPORT_POINTS:
                if (correctPane_) ExportControlPoints(mapManage, *correctPane_, this);
                break;
            case ID_PREVIEW_PACKAGE:
                PreviewPackage(this);
                break;
            default:
                break;  // the language entries carry no action
        }
    }
    UpdateCommandUI();
}

void CMainFrame::OnAppAbout() {
    CAboutDlg dlg(this);
    dlg.exec();
}

void CMainFrame::OnViewToolbar() {
    // The command only ever shows the toolbar and does nothing while it is visible. A toolbar
    // taken out of every area is put back at the top first.
    if (toolBar_->isVisible()) return;
    if (toolBarArea(toolBar_) == Qt::NoToolBarArea) addToolBar(Qt::TopToolBarArea, toolBar_);
    toolBar_->show();
}

void CMainFrame::OnViewOutputPane() {
    // Like the toolbar command, this only shows and raises the pane; it never hides it.
    outputPane_->show();
    outputPane_->raise();
}

bool CMainFrame::OpenImage(const std::string& path) {
    // The whole open runs on the UI thread, and its result comes back to the caller.
    return CallOnThreadOf(this, [&]() -> bool {
        const bool opened = OpenImageCore(mapManage, path);
        if (!opened) {
            // The previous image is closed already: show the empty view rather than a stale
            // picture of it.
            view_->Invalidate();
            // Nor may the pane keep offering the closed image's points.
            if (reloadCorrectPane) reloadCorrectPane();
            UpdateCommandUI();
            return false;
        }
        const CLargeImage& img = mapManage.image;
        // Example: a 4000 x 3000 image with three bands fills the format's three numbers with
        // 4000, 3000 and 3.
        SetPaneText(4, Format(txt::kImageSizeFmt, img.width, img.height, img.bandCount));
        OfferEmbeddedControlPoints(mapManage, this);
        RefreshScaleText();
        if (reloadCorrectPane) reloadCorrectPane();
        setWindowTitle(QtFromAnsi(path));
        // The whole image is fitted into the view only after the scale has been handed over and
        // the pane has been reloaded.
        mapManage.FullExtent();
        UpdateCommandUI();
        // A compute cut off between the turned image and its correction file.
        if (TurnedPairMismatched(path))
            ShowMessageBox(FormatText(Tr(txt::kTurnedPairMismatch), path.c_str()),
                           Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, this);
        return true;
    });
}

void CMainFrame::RefreshScaleText() {
    CallOnThreadOf(this, [&] {
        const ScaleHandOver r = HandOverGeoReference(mapManage);
        // Any other state leaves pane 5's text as it was.
        if (r.state == ScaleState::Uncorrected)
            SetPaneText(5, QString::fromUtf8(Tr(txt::kBaseScaleEmpty)));
        else if (r.state == ScaleState::Applied)
            SetPaneText(5, Format(txt::kBaseScaleFmt, r.northPerPixel, r.eastPerPixel));
    });
}
