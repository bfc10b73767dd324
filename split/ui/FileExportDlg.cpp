#include "split/ui/FileExportDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "georef/CorrectModel.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/Thread.h"
#include "platform/qt/Choosers.h"
#include "platform/qt/QtMessageWindow.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WindowTimers.h"
#include "raster/LargeImage.h"
#include "raster/SampleDepth.h"
#include "res/ClockGlyphs.h"

namespace {
constexpr int kWorkerWatchMs = 50;
constexpr int kClockPeriodMs = 1000;
constexpr int kSeparatorY = 3;
constexpr int kInfoMinWidth = 250;
constexpr int kInfoMinHeight = 130;
// Room for three hour digits: 9 glyphs of the clock.
constexpr int kClockWidth = 7 * kClockDigitWidth + 2 * kClockSeparatorWidth;

QString FromText(const std::string& text) { return QString::fromUtf8(text.c_str()); }

constexpr const char* kOutputFolderKey = "FileExport/outputFolder";

std::string DefaultOutputPath() {
    // The folder of the last export, so that a stopped export is found again for continuing.
    const std::string last = QSettings().value(kOutputFolderKey).toByteArray().toStdString();
    if (!last.empty() && PathIsDirectory(last)) return last;
#ifdef _WIN32
    return "D:\\";
#else
    // There are no drive letters here: the user's home folder is the nearest usual place.
    return AnsiFromQt(QDir::homePath());
#endif
}
}  // namespace

// Control 1028: the clock draws itself from the dialog's glyphs and values.
class CClockFrame : public QWidget {
public:
    explicit CClockFrame(CFileExportDlg& dlg) : QWidget(&dlg), dlg_(dlg) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!dlg_.clockOn) return;
        QPainter p(this);
        dlg_.PaintClock(p);
    }

private:
    CFileExportDlg& dlg_;
};

CFileExportDlg::CFileExportDlg(CLargeImage& image, const CMapImageCorrect& correction,
                               QWidget* parent)
    : QDialog(parent), outputPath(DefaultOutputPath()), image_(image), correction_(correction) {
    setWindowTitle(QString::fromUtf8("输出"));
    setObjectName("fileExportDlg");
    for (int i = 0; i < 11; ++i) glyphs[i] = ClockGlyph(kClockDigitFirstId + i);
    CreateControls();
    chooseFolder = [this] { return ChooseFolder(this, Tr(txt::kChooseSaveFolder)); };
    messageWindow_ = std::make_unique<CQtMessageWindow>(
        this, [this](uint32_t m, uintptr_t w, intptr_t l) { return WindowProc(m, w, l); });
    timers_ = std::make_unique<CWindowTimers>(this, [this](uint32_t id) { OnTimer(id); });
    // Closing the owner window must wait for a running job as closing the dialog does.
    if (parent) {
        owner_ = parent->window();
        owner_->installEventFilter(this);
    }

    // Opening.
    bar_->setRange(0, 100);
    SetControlState(ControlState::Idle);
    timers_->SetTimer(kClockTimerId, kClockPeriodMs);
    timerId = kClockTimerId;
    BuildInfoText();
    UpdateControls();
}

void CFileExportDlg::CreateControls() {
    info_ = new QLabel(this);
    info_->setMinimumSize(kInfoMinWidth, kInfoMinHeight);
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    clock_ = new CClockFrame(*this);
    clock_->setFixedSize(kClockWidth, kClockDigitHeight);
    QSizePolicy keepRoom = clock_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    clock_->setSizePolicy(keepRoom);
    clock_->hide();
    browse_ = new QPushButton(QString::fromUtf8("输出路径"), this);
    path_ = new QLineEdit(this);
    path_->setReadOnly(true);
    deleteBlack_ = new QCheckBox(QString::fromUtf8("去除黑色背景"), this);
    status_ = new QLineEdit(this);
    status_->setReadOnly(true);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    start_ = new QPushButton(QString::fromUtf8("开始"), this);
    stop_ = new QPushButton(QString::fromUtf8("停止"), this);
    exit_ = new QPushButton(QString::fromUtf8("退出"), this);
    exit_->setDefault(true);

    auto* top = new QHBoxLayout;
    auto* infoCaption = new QLabel(QString::fromUtf8("影像信息:"), this);
    top->addWidget(infoCaption, 0, Qt::AlignTop);
    top->addWidget(info_, 1);
    top->addWidget(clock_, 0, Qt::AlignTop | Qt::AlignRight);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(browse_);
    folderRow->addWidget(path_, 1);
    folderRow->addWidget(deleteBlack_);
    auto* progressRows = new QGridLayout;
    progressRows->addWidget(new QLabel(QString::fromUtf8("当前状态:"), this), 0, 0);
    progressRows->addWidget(status_, 0, 1);
    progressRows->addWidget(new QLabel(QString::fromUtf8("当前进度:"), this), 1, 0);
    progressRows->addWidget(bar_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    buttons->addStretch(1);
    buttons->addWidget(exit_);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(folderRow);
    all->addLayout(progressRows);
    all->addStretch(1);
    all->addLayout(buttons);
    resize(560, 330);
    setTabOrder(start_, stop_);
    setTabOrder(stop_, exit_);
    setTabOrder(exit_, browse_);
    setTabOrder(browse_, deleteBlack_);
    start_->setFocus();

    connect(browse_, &QPushButton::clicked, this, &CFileExportDlg::OnChooseFolder);
    connect(start_, &QPushButton::clicked, this, &CFileExportDlg::OnStart);
    connect(stop_, &QPushButton::clicked, this, &CFileExportDlg::OnStop);
    connect(exit_, &QPushButton::clicked, this, &CFileExportDlg::accept);
}

CFileExportDlg::~CFileExportDlg() {
    timers_->KillTimer(kWorkerWatchTimerId);
    if (owner_) owner_->removeEventFilter(this);
    if (worker_) {
        // Only reached when the dialog goes without closing (the application quitting from
        // a nested loop): stop the job and serve its messages until it has ended, since the
        // worker still refers to this window.
        image_.stopRequested = 1;
        while (worker_->IsRunning()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            worker_->WaitFor(5);
        }
    }
    if (image_.progressWindow == messageWindow_.get()) image_.progressWindow = nullptr;
}

QWidget* CFileExportDlg::GetDlgItem(int id) const {
    switch (id) {
        case IDC_INFO:
            return info_;
        case IDC_CLOCK:
            return clock_;
        case IDC_BROWSE:
            return browse_;
        case IDC_OUTPUT_PATH:
            return path_;
        case IDC_DELETE_BLACK:
            return deleteBlack_;
        case IDC_STATUS:
            return status_;
        case IDC_PROGRESS:
            return bar_;
        case IDC_START:
            return start_;
        case IDC_STOP:
            return stop_;
        case IDOK:
            return exit_;
        default:
            return nullptr;
    }
}

IMessageWindow& CFileExportDlg::MessageWindow() { return *messageWindow_; }

void CFileExportDlg::UpdateControls() {
    path_->setText(QtFromAnsi(outputPath));
    QString info = FromText(infoText);
    info.replace("\r\n", "\n");
    info_->setText(info);
    // The texts are as long as the numbers and the language make them: the label grows to
    // show them whole, and the dialog with it.
    const QSize need = info_->sizeHint();
    info_->setMinimumSize(std::max(kInfoMinWidth, need.width()), std::max(kInfoMinHeight, need.height()));
    if (QLayout* l = layout()) {
        l->activate();
        const QSize fit = l->minimumSize();
        if (width() < fit.width() || height() < fit.height())
            resize(std::max(width(), fit.width()), std::max(height(), fit.height()));
    }
    status_->setText(FromText(statusText));
}

void CFileExportDlg::BuildInfoText() {
    const CMapImageCorrect& c = correction_;
    infoText.clear();
    infoText +=
        FormatText(Tr(txt::kExportImageSize), image_.width, image_.height, image_.bandCount);
    infoText += FormatText(Tr(txt::kExportMapRange), c.south, c.north, c.west, c.east);
    const double x = c.pixelWidth != 0 ? (c.east - c.west) / c.pixelWidth : 0;
    const double y = c.pixelHeight != 0 ? (c.north - c.south) / c.pixelHeight : 0;
    infoText += FormatText(Tr(txt::kExportScale), x, y);
}

void CFileExportDlg::SetControlState(ControlState state) {
    const bool idle = state == ControlState::Idle || state == ControlState::Declined;
    // The switch has no effect on single-band images; after a declined question it is
    // offered whatever the bands.
    deleteBlack_->setEnabled(state == ControlState::Declined ||
                             (state == ControlState::Idle && image_.bandCount != 1));
    start_->setEnabled(idle);
    browse_->setEnabled(idle);
    stop_->setEnabled(state == ControlState::Running);
    exit_->setEnabled(state != ControlState::Running);
    // Keep the keyboard on the button that makes sense next, not on a field that happens to
    // follow a button that was just disabled.
    if (state == ControlState::Running)
        stop_->setFocus();
    else if (!start_->hasFocus() && start_->isEnabled() && !exit_->hasFocus())
        start_->setFocus();
}

void CFileExportDlg::ShowStatus(const std::string& text) {
    statusText = text;
    status_->setText(FromText(statusText));
}

std::string CFileExportDlg::ProgressText() const {
    if (progress.tilesInLevel <= 0) return std::string();
    return FormatText(Tr(txt::kSplitStatusFmt), progress.levelNumber, progress.levelCount,
                      progress.tileNumber, progress.tilesInLevel);
}

void CFileExportDlg::OnChooseFolder() {
    const std::string folder = chooseFolder ? chooseFolder() : std::string();
    if (folder.empty()) return;
    outputPath = folder;
    path_->setText(QtFromAnsi(outputPath));
}

void CFileExportDlg::OnStart() {
    if (IsJobRunning()) return;
    outputPath = AnsiFromQt(path_->text());
    if (outputPath.empty() || !PathIsDirectory(outputPath)) {
        ShowMessageBox(Tr(txt::kSplitInvalidPath), Tr(txt::kWarning), MbIcon::Exclamation,
                       MbButtons::Ok, this);
        return;
    }
    // Tiles are 8-bit: wider samples are clamped, which the user hears before it happens.
    if (const std::string question = WideSampleQuestion(image_);
        !question.empty() && ShowMessageBox(question, Tr(txt::kPrompt), MbIcon::Question,
                                            MbButtons::OkCancel, this) != MbResult::Ok)
        return;
    progress = SplitProgress();
    jobEnd_ = JobEnd::None;
    unreadTiles_ = 0;
    routeNote_.clear();
    failureText_.clear();
    stopping_ = false;
    ShowStatus(std::string());
    image_.outputFolder = outputPath;
    QSettings().setValue(kOutputFolderKey, QByteArray::fromStdString(outputPath));
    image_.tileWidth = image_.tileHeight = 256;
    image_.progressWindow = messageWindow_.get();
    image_.stopRequested = 0;
    image_.deleteBlackBG = deleteBlack_->isChecked() ? 1 : 0;
    CLargeImage* job = &image_;
    worker_ = StartWorkerThread([job] { SplitWorker(job); });
    if (!worker_) {
        image_.progressWindow = nullptr;
        ShowMessageBox(Tr(txt::kSplitThreadFailed), Tr(txt::kWarning), MbIcon::Exclamation,
                       MbButtons::Ok, this);
        return;
    }
    timers_->SetTimer(kWorkerWatchTimerId, kWorkerWatchMs);
    SetControlState(ControlState::Running);
}

void CFileExportDlg::OnStop() {
    if (!IsJobRunning() || stopping_) return;
    // The worker sees the request when the tile in hand is done; Start waits for its end.
    image_.stopRequested = 1;
    stopping_ = true;
    ShowStatus(Tr(txt::kSplitStopping));
    SetControlState(ControlState::Stopping);
}

intptr_t CFileExportDlg::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case WM_SPLIT_PROGRESS:
            return OnSplitProgress(wParam, lParam);
        case WM_SPLIT_TIMING:
            return OnSplitTiming(wParam, lParam);
        case kBmSetCheck:
            if (lParam == IDC_DELETE_BLACK) deleteBlack_->setChecked(wParam == 1);
            return 0;
        default:
            return 0;
    }
}

intptr_t CFileExportDlg::OnSplitProgress(uintptr_t wParam, intptr_t lParam) {
    const auto* record = reinterpret_cast<const SplitProgress*>(wParam);
    if (lParam == kProgressDeclined) {
        jobEnd_ = JobEnd::Declined;
        return 0;
    }
    if (record == nullptr) return 0;
    if (lParam == kProgressFailed) {
        jobEnd_ = JobEnd::Failed;
        failureText_ = record->failureText;
        ShowStatus(failureText_);
        return 0;
    }
    progress.levelCount = record->levelCount;
    progress.levelNumber = record->levelNumber;
    progress.tilesInLevel = record->tilesInLevel;
    progress.tileNumber = record->tileNumber;
    progress.fileName = record->fileName;
    unreadTiles_ = record->unreadTiles;
    routeNote_ = record->routeNote;
    if (progress.tilesInLevel > 0)
        bar_->setValue(
            static_cast<int>(int64_t{progress.tileNumber} * 100 / progress.tilesInLevel));
    if (progress.levelNumber == progress.levelCount &&
        progress.tileNumber == progress.tilesInLevel) {
        jobEnd_ = JobEnd::Completed;
        ShowStatus(Tr(txt::kSplitCompleted));
    } else if (!stopping_) {
        ShowStatus(ProgressText());
    }
    return 0;
}

intptr_t CFileExportDlg::OnSplitTiming(uintptr_t wParam, intptr_t lParam) {
    if (lParam == kTimingEnd) {
        clockOn = 0;
        clock_->hide();
        return 0;
    }
    if (lParam == kTimingBegin) {
        clockOn = 1;
        clock_->show();
    }
    // The estimate comes as 32 unsigned bits; read as signed, as a running estimate can
    // never be negative a negative value shows 0.
    const int32_t s = std::max<int32_t>(static_cast<int32_t>(static_cast<uint32_t>(wParam)), 0);
    hours = s / 3600;
    minutes = s % 3600 / 60;
    seconds = s % 60;
    if (hours > kClockMaxHours) {
        hours = kClockMaxHours;
        minutes = seconds = 59;
    }
    return 0;
}

void CFileExportDlg::OnTimer(uint32_t id) {
    if (id == timerId) {
        if (clockOn) clock_->update();
    } else if (id == kWorkerWatchTimerId) {
        if (worker_ && !worker_->IsRunning()) OnWorkerEnded();
    }
}

void CFileExportDlg::OnWorkerEnded() {
    timers_->KillTimer(kWorkerWatchTimerId);
    worker_.reset();
    image_.progressWindow = nullptr;
    const bool stopped = stopping_;
    stopping_ = false;
    if (clockOn) OnSplitTiming(0, kTimingEnd);
    if (jobEnd_ == JobEnd::None && stopped) ShowStatus(ProgressText());
    SetControlState(jobEnd_ == JobEnd::Declined ? ControlState::Declined : ControlState::Idle);
    if (jobEnd_ == JobEnd::Failed)
        ShowMessageBox(failureText_, Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, this);
    if (jobEnd_ == JobEnd::Completed && unreadTiles_ > 0 && !closeWhenEnded_)
        ShowMessageBox(FormatText(Tr(txt::kSplitUnreadTiles), unreadTiles_), Tr(txt::kWarning),
                       MbIcon::Exclamation, MbButtons::Ok, this);
    if (jobEnd_ == JobEnd::Completed && !routeNote_.empty() && !closeWhenEnded_)
        ShowMessageBox(routeNote_, Tr(txt::kPrompt), MbIcon::Information, MbButtons::Ok, this);
    if (closeWhenEnded_) {
        closeWhenEnded_ = false;
        QDialog::done(closeResult_);
        if (closeOwnerWhenEnded_ && owner_)
            QMetaObject::invokeMethod(owner_.data(), &QWidget::close, Qt::QueuedConnection);
        closeOwnerWhenEnded_ = false;
    }
}

void CFileExportDlg::done(int result) {
    if (!IsJobRunning()) {
        QDialog::done(result);
        return;
    }
    if (closeWhenEnded_) return;  // closes when the worker has ended
    if (!stopping_) {
        const MbResult answer = ShowMessageBox(Tr(txt::kSplitCloseWhileRunning), Tr(txt::kPrompt),
                                               MbIcon::Question, MbButtons::YesNo, this);
        if (answer != MbResult::Yes) return;
        if (!IsJobRunning()) {  // it ended while the question was up
            QDialog::done(result);
            return;
        }
        OnStop();
    }
    closeWhenEnded_ = true;
    closeResult_ = result;
}

bool CFileExportDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ && event->type() == QEvent::Close && IsJobRunning()) {
        event->ignore();
        done(QDialog::Rejected);
        if (closeWhenEnded_) closeOwnerWhenEnded_ = true;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CFileExportDlg::PaintClock(QPainter& p) const {
    // Glyphs left to right, each where the previous one ends: digits at the top, separators
    // 3 pixels lower.
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", std::clamp<int>(hours, 0, kClockMaxHours),
                  std::clamp<int>(minutes, 0, 59), std::clamp<int>(seconds, 0, 59));
    int x = 0;
    for (const char* c = text; *c; ++c) {
        const bool separator = *c == ':';
        const QImage& g = glyphs[separator ? 10 : *c - '0'];
        p.drawImage(x, separator ? kSeparatorY : 0, g);
        x += g.width();
    }
}
