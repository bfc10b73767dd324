#pragma once
// The export dialog: shows what is known about the open image, lets the user choose the
// output folder and the black-background switch, runs the split worker on its own thread and
// follows it through the worker's synchronous messages (status line, progress bar and a
// clock of the estimated remaining time).
//
// Job control: the dialog keeps the worker's handle and looks every 50 ms whether it has
// ended. Start stays unavailable until then, also after Stop; closing the dialog (Exit, the
// close button, Escape) or its owner window while a job runs asks, stops the job and closes
// once the worker has ended. The UI thread never blocks on the worker: the worker waits for
// the UI thread with every message, so a join there could never return.

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "split/SplitWorker.h"

class CLargeImage;
class CMapImageCorrect;
class CQtMessageWindow;
class CWindowTimers;
class IMessageWindow;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class WorkerHandle;

class CFileExportDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 324;
    // Control ids.
    static constexpr int IDC_INFO = 1030;
    static constexpr int IDC_CLOCK = 1028;
    static constexpr int IDC_BROWSE = 1016;
    static constexpr int IDC_OUTPUT_PATH = 1018;
    static constexpr int IDC_DELETE_BLACK = 1029;
    static constexpr int IDC_STATUS = 1020;
    static constexpr int IDC_PROGRESS = 1021;
    static constexpr int IDC_START = 1022;
    static constexpr int IDC_STOP = 1023;
    static constexpr int IDOK = 1;
    static constexpr uint32_t kClockTimerId = 10;
    static constexpr uint32_t kWorkerWatchTimerId = 11;
    // Hours beyond this are shown as 999:59:59; up to it the clock draws as many hour digits
    // as needed (at least two).
    static constexpr int32_t kClockMaxHours = 999;

    // The dialog works on image (job fields, size, bands) and reads the correction model's
    // boundary and pixel size. Both must outlive it.
    CFileExportDlg(CLargeImage& image, const CMapImageCorrect& correction,
                   QWidget* parent = nullptr);
    ~CFileExportDlg() override;

    // --- fields ---
    std::string outputPath;  // bound to 1018; the user's home folder at first
    std::string infoText;    // bound to 1030
    std::string statusText;  // bound to 1020
    SplitProgress progress;  // copy of the last tile reported (levelCount ... fileName)
    uint32_t timerId = 0;
    int32_t clockOn = 0;
    int32_t hours = 0, minutes = 0, seconds = 0;  // value shown by the clock
    std::array<QImage, 11> glyphs;                // digits 0 to 9, then the separator

    // The folder chooser of 1016; returns the empty text when cancelled. Replaceable where
    // no one can answer a dialog.
    std::function<std::string()> chooseFolder;

    // The control of an id (null for an unknown id), as the dialog template numbers them.
    QWidget* GetDlgItem(int id) const;
    // The window the worker sends to.
    IMessageWindow& MessageWindow();
    // True from Start until the worker has ended.
    bool IsJobRunning() const { return worker_ != nullptr; }
    // Shows the fields in their controls (outputPath in 1018 and so on).
    void UpdateControls();

    // --- message handlers (UI thread) ---
    intptr_t OnSplitProgress(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSplitTiming(uintptr_t wParam, intptr_t lParam);
    void OnTimer(uint32_t id);
    void OnChooseFolder();
    void OnStart();
    void OnStop();

    // Accept and reject end here: with a job running, ask, stop it and close once it has ended.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class ControlState { Idle, Running, Stopping, Declined };
    enum class JobEnd { None, Completed, Declined, Failed };
    // The settings form (FileExportDlg.cpp).
    void CreateControls();
    void SetControlState(ControlState state);
    void BuildInfoText();
    void ShowStatus(const std::string& text);
    // Keeps the output folder for the next dialog, so that a stopped export is found again.
    void RememberOutputFolder() const;
    // The job (FileExportJob.cpp): the questions before it starts, the settings it takes,
    // the worker's messages.
    bool ConfirmStart();
    void ResetJobRecord();
    void HandSettingsToJob();
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // "Layer: ...,File: ..." of the progress copy; empty before the first tile.
    std::string ProgressText() const;
    // The end of a job and closing while one runs (FileExportJobEnd.cpp).
    void OnWorkerEnded();
    void TellJobEnd();
    void CloseAsAsked();
    // The clock of the remaining time (FileExportClock.cpp).
    QWidget* MakeClock();
    void PaintClock(QPainter& painter) const;
    friend class CClockFrame;

    CLargeImage& image_;
    const CMapImageCorrect& correction_;
    std::unique_ptr<CQtMessageWindow> messageWindow_;
    std::unique_ptr<CWindowTimers> timers_;
    std::shared_ptr<WorkerHandle> worker_;
    JobEnd jobEnd_ = JobEnd::None;
    std::string failureText_;  // why the job failed, in the language of the run
    int32_t unreadTiles_ = 0;  // tiles left partly white because the source was damaged
    std::string routeNote_;    // the fast route's refusal, told once the job has ended
    bool stopping_ = false;
    bool closeWhenEnded_ = false;
    int closeResult_ = 0;
    bool closeOwnerWhenEnded_ = false;
    QPointer<QWidget> owner_;

    QLabel* info_ = nullptr;
    QWidget* clock_ = nullptr;
    QPushButton* browse_ = nullptr;
    QLineEdit* path_ = nullptr;
    QCheckBox* deleteBlack_ = nullptr;
    QLineEdit* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* exit_ = nullptr;
};
