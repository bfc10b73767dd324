// The export dialog's construction and its settings form: the image's facts, the output
// folder and the black-background switch, and which controls the state of a job allows.
#include "split/ui/FileExportDlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>

#include "georef/CorrectModel.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/TextTable.h"
#include "platform/Thread.h"
#include "platform/qt/Choosers.h"
#include "platform/qt/QtMessageWindow.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WindowTimers.h"
#include "raster/LargeImage.h"
#include "res/ClockGlyphs.h"

namespace {
constexpr int kClockPeriodMs = 1000;
constexpr int kInfoMinWidth = 250;
constexpr int kInfoMinHeight = 130;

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
    clock_ = MakeClock();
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

void CFileExportDlg::OnChooseFolder() {
    const std::string folder = chooseFolder ? chooseFolder() : std::string();
    if (folder.empty()) return;
    outputPath = folder;
    path_->setText(QtFromAnsi(outputPath));
}

void CFileExportDlg::RememberOutputFolder() const {
    QSettings().setValue(kOutputFolderKey, QByteArray::fromStdString(outputPath));
}
