#pragma once
// The main window: owner of the map manager (and through it the raster and the correction
// model), the menus and toolbar with the command table, the output pane and the six-pane info
// bar. g_mainFrame points at it from the end of its construction on.

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/CommandTable.h"
#include "mapview/MapManage.h"

class QAction;
class QLabel;
class QProgressBar;
class QToolBar;
class QTimer;
class CCorrectDlg;
class COutputWnd;
class CTessaril3View;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // The open pipeline: the one way an image becomes current. True when it was loaded.
    // Callable from any thread; the work runs on the UI thread.
    bool OpenImage(const std::string& path);
    // Hands the correction model's extent to the raster and shows the base scale in pane 5.
    void RefreshScaleText();

    // --- info bar: 0 prompts, 1 progress bar, 2 pixel, 3 survey, 4 image size, 5 scale ---
    static constexpr int kInfoPaneCount = 6;
    void SetPaneText(int pane, const QString& text);  // any thread
    QString PaneText(int pane) const;
    QProgressBar* ProgressPane() const { return progress_; }

    // --- commands by id ---
    QAction* CommandAction(uint32_t id) const;
    CommandContext CurrentCommandContext() const;
    // Applies the enable and check rules to every menu entry and toolbar button.
    void UpdateCommandUI();
    // Runs a command as its menu entry would, if it is enabled.
    void RunCommand(uint32_t id);

    CTessaril3View* View() const { return view_; }
    COutputWnd* OutputPane() const { return outputPane_; }
    // The control-point list pane in the output pane's tab "校正".
    CCorrectDlg* CorrectPane() const { return correctPane_; }
    QToolBar* ToolBar() const { return toolBar_; }

    // Window and toolbar layout in the per-user settings.
    void SaveWindowState() const;
    void RestoreWindowState();

    // Runs after a successful open, where the control-point list pane reloads its rows from
    // the model and updates its buttons; empty until that pane is installed.
    std::function<void()> reloadCorrectPane;

    CMapManage mapManage;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateCommands();
    void CreateMenus();
    void CreateToolBar();
    void CreateInfoBar();
    void OnCommand(uint32_t id);
    void OnAppAbout();
    void OnViewToolbar();
    void OnViewOutputPane();
    void CreateCorrectPane();

    std::map<uint32_t, QAction*> actions_;
    CTessaril3View* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    COutputWnd* outputPane_ = nullptr;
    CCorrectDlg* correctPane_ = nullptr;
    bool closeAfterJob_ = false;          // the window was closed while a compute job ran
    QLabel* panes_[kInfoPaneCount] = {};  // pane 1 has none: it is the progress bar
    QProgressBar* progress_ = nullptr;
    QTimer* commandTimer_ = nullptr;
};
