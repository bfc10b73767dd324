#pragma once
// The dockable output pane "影像校正": a tab control filling the pane with the one tab "校正",
// which hosts the control-point list pane.

#include <QDockWidget>

class QTabWidget;

class COutputWnd : public QDockWidget {
    Q_OBJECT
public:
    explicit COutputWnd(QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return tabs_; }
    // The page of the tab "校正"; empty until the control-point list pane is put there.
    QWidget* CorrectPage() const;
    // Puts page in the tab "校正" in place of what was there (which is deleted).
    void SetCorrectPage(QWidget* page);

private:
    QTabWidget* tabs_;
};
