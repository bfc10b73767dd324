#pragma once
// The control-point pane: the page of the output pane's tab "校正". It shows the correction
// model's points as a table, in the model's order, with the buttons Modify, Delete, Clear,
// Swap and Compute, and below the table the quality of the last fit.
//
// The table is the editing surface: before every fit the model's points are rebuilt from the
// texts of the rows, so a value shown is the value used. Ticking a row's check box changes
// only the table until then.

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "georef/CorrectModel.h"

class CCorrectDlg;
class CMapManage;
class CWindowTimers;
class QLabel;
class QPushButton;
class QTableWidget;
class WorkerHandle;

// What the pane needs from the main window; each may be left empty.
struct CorrectPaneHooks {
    std::function<void()> refreshScaleText;             // base-scale field of the info bar
    std::function<void(int)> showProgress;              // progress bar of info-bar pane 1
    std::function<bool(const std::string&)> openImage;  // the open pipeline
    std::function<void()> jobStateChanged;              // a compute job started or ended
    // Starts the compute job for the pane (the output layer provides it); null when no job
    // could be started.
    std::function<std::shared_ptr<WorkerHandle>(CCorrectDlg&)> startComputeJob;
};

class CCorrectDlg : public QWidget {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_LIST = 1000,
        IDC_MODIFY = 1001,
        IDC_DELETE = 1002,
        IDC_CLEAR = 1003,
        IDC_SWAP = 1004,
        IDC_COMPUTE = 1005,
    };
    enum Column : int {
        ColSerial,
        ColName,
        ColPixelX,
        ColPixelY,
        ColNorth,
        ColEast,
        ColResidualX,
        ColResidualY,
        ColumnCount
    };
    static constexpr uint32_t kProgressTimer = 1;
    static constexpr int kProgressPeriodMs = 500;

    explicit CCorrectDlg(CMapManage& manager, QWidget* parent = nullptr);
    ~CCorrectDlg() override;

    // Appends a row for point; with addToModel also appends it to the model and saves the
    // correction file.
    void AddPoint(bool addToModel, const ImageCorrectPoint& point);
    // The rows become the model's points, with empty residual columns.
    void ReloadFromModel();
    // The model's points become the rows, in row order.
    void RebuildModelFromRows();
    // Enables the buttons by the open image and the model's correction type.
    void UpdateButtons();
    // Saves the model's correction file; when that fails, says so with the file's path and
    // the reason (the table keeps what it shows). True when saved.
    bool SaveCorrectionFile();

    void OnModify();  // also a double click on a row
    void OnDelete();
    void OnClear();
    void OnSwap();
    void OnCompute();
    void OnTimer(uint32_t id);

    // The boundary dialog on the model's boundary; when confirmed, stores, saves and shows
    // the new boundary. True when it was confirmed.
    bool EditBoundary();

    // From Compute until its job has ended. While it runs the points must not change: the
    // pane's actions and the commands that change the model or the image wait for its end.
    bool IsJobRunning() const { return jobRunning_; }
    // Blocks until the current job has returned (the UI thread must not wait here while the
    // job may still need it). True when no job is running.
    bool WaitForJob(int timeoutMs) const;

    // --- the compute job's side, on the UI thread ---
    // Residual columns of every row from the fitted points, and the quality line.
    void ShowResiduals(const std::vector<ImageCorrectPoint>& fitted);
    void ClearSummary();
    void OnJobEnded();

    CMapManage& Manager() const { return manager_; }
    QTableWidget* Table() const { return table_; }
    QPushButton* Button(int id) const;
    QLabel* SummaryLine() const { return summary_; }

    CorrectPaneHooks hooks;
    // 1 while the compute job runs; written by the job's thread, read by the timer.
    const std::shared_ptr<std::atomic<int32_t>> busy;
    int32_t progress = 0;     // pulsing value shown while busy: 0 to 90 in steps of 10
    int32_t initialised = 0;  // 1 once the controls exist

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool IsImgImage() const;
    // The model is edited by its boundary: an Imagine image, or an image tied by its boundary.
    bool EditsBoundary() const;
    void Relayout();
    // The point table (CorrectPointTable.cpp).
    void CreateTable();
    int FirstSelectedRow() const;
    std::vector<int> SelectedRows() const;  // top to bottom
    // The row's point name: the bytes it was shown from, unless the user changed the text.
    std::string NameFromRow(int row) const;
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    ImageCorrectPoint PointFromRow(int row) const;
    // Clear's part in the correction file (CorrectionFileKeeping.cpp): an image with
    // georeferencing of its own keeps a file that says "none", any other loses its file.
    void ClearCorrectionFile();

    CMapManage& manager_;
    QTableWidget* table_ = nullptr;
    QPushButton* buttons_[5] = {};
    QLabel* summary_ = nullptr;
    std::unique_ptr<CWindowTimers> timers_;
    std::shared_ptr<WorkerHandle> job_;
    bool jobRunning_ = false;
};
