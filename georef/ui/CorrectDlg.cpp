#include "georef/ui/CorrectDlg.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "georef/ResidualSummary.h"
#include "georef/ui/CorrectBoundaryDlg.h"
#include "georef/ui/CorrectControlPointDlg.h"
#include "georef/ui/EntryFields.h"
#include "mapview/MapManage.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/LenientNumber.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/Thread.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WindowTimers.h"
#include "raster/SampleDepth.h"

namespace {
std::string WithSystemReason(const std::string& sentence, const std::string& reason) {
    return sentence + (g_language == 0 ? "：" : ": ") + reason;
}
constexpr int kMargin = 6;
constexpr int kMinLayoutWidth = 300;
constexpr int kHeaderPadding = 16;  // the header's margins and its sort indicator space
constexpr int kNameBytesRole =
    Qt::UserRole +
    1;  // a row's point name as its bytes  // narrower panes keep their controls where they are
constexpr int kColumnWidths[CCorrectDlg::ColumnCount] = {60, 120, 120, 120, 120, 120, 120, 120};
constexpr int kButtonIds[5] = {CCorrectDlg::IDC_MODIFY, CCorrectDlg::IDC_DELETE,
                               CCorrectDlg::IDC_CLEAR, CCorrectDlg::IDC_SWAP,
                               CCorrectDlg::IDC_COMPUTE};
const char* const kButtonLabels[5] = {"修改", "删除", "清除", "交换", "计算"};

}  // namespace

CCorrectDlg::CCorrectDlg(CMapManage& manager, QWidget* parent)
    : QWidget(parent), busy(std::make_shared<std::atomic<int32_t>>(0)), manager_(manager) {
    setObjectName(QStringLiteral("correctDlg"));
    CreateTable();
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(kButtonLabels[i]), this);
        b->setObjectName(QStringLiteral("button%1").arg(kButtonIds[i]));
        b->setAutoDefault(false);
        b->resize(b->sizeHint().expandedTo(QSize(75, 25)));
        buttons_[i] = b;
    }
    connect(buttons_[0], &QPushButton::clicked, this, &CCorrectDlg::OnModify);
    connect(buttons_[1], &QPushButton::clicked, this, &CCorrectDlg::OnDelete);
    connect(buttons_[2], &QPushButton::clicked, this, &CCorrectDlg::OnClear);
    connect(buttons_[3], &QPushButton::clicked, this, &CCorrectDlg::OnSwap);
    connect(buttons_[4], &QPushButton::clicked, this, &CCorrectDlg::OnCompute);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("residualSummary"));
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->resize(summary_->width(), summary_->sizeHint().height());

    timers_ = std::make_unique<CWindowTimers>(this, [this](uint32_t id) { OnTimer(id); });
    // Tall enough for the column of buttons.
    setMinimumHeight(kMargin + 5 * (buttons_[0]->height() + kMargin));
    UpdateButtons();
    initialised = 1;
    Relayout();
}

CCorrectDlg::~CCorrectDlg() = default;

void CCorrectDlg::CreateTable() {
    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setObjectName(QStringLiteral("list%1").arg(IDC_LIST));
    QStringList headers;
    for (const TextPair& h : txt::kCorrectColumns) headers << QString::fromUtf8(Tr(h));
    table_->setHorizontalHeaderLabels(headers);
    // A header text wider than its column (the English "Serial number") widens the column
    // rather than being cut off.
    const QFontMetrics metrics(table_->horizontalHeader()->font());
    for (int c = 0; c < ColumnCount; ++c) {
        const int textWidth = metrics.horizontalAdvance(headers[c]) + kHeaderPadding;
        table_->setColumnWidth(c, std::max(kColumnWidths[c], textWidth));
    }
    table_->setShowGrid(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionsMovable(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table_->verticalHeader()->hide();
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnModify(); });
}

QPushButton* CCorrectDlg::Button(int id) const {
    for (int i = 0; i < 5; ++i)
        if (kButtonIds[i] == id) return buttons_[i];
    return nullptr;
}

bool CCorrectDlg::IsImgImage() const { return manager_.imageType == ImageTypeImg; }

std::vector<int> CCorrectDlg::SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < table_->rowCount(); ++row) {
        for (int c = 0; c < ColumnCount; ++c) {
            if (const QTableWidgetItem* item = table_->item(row, c); item && item->isSelected()) {
                rows.push_back(row);
                break;
            }
        }
    }
    return rows;
}

int CCorrectDlg::FirstSelectedRow() const {
    for (int row = 0; row < table_->rowCount(); ++row)
        for (int c = 0; c < ColumnCount; ++c)
            if (const QTableWidgetItem* item = table_->item(row, c); item && item->isSelected())
                return row;
    return -1;
}

QString CCorrectDlg::CellText(int row, int column) const {
    const QTableWidgetItem* item = table_->item(row, column);
    return item ? item->text() : QString();
}

void CCorrectDlg::SetCellText(int row, int column, const QString& text) {
    QTableWidgetItem* item = table_->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        table_->setItem(row, column, item);
    }
    item->setText(text);
}

void CCorrectDlg::AddPoint(bool addToModel, const ImageCorrectPoint& point) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    // The serial number counts the rows at the moment of appending; deleting rows does not
    // renumber the others.
    SetCellText(row, ColSerial, QString::number(row + 1));
    QTableWidgetItem* serial = table_->item(row, ColSerial);
    serial->setFlags(serial->flags() | Qt::ItemIsUserCheckable);
    serial->setCheckState(point.used != 0 ? Qt::Checked : Qt::Unchecked);
    SetCellText(row, ColName, QtFromAnsi(point.name));
    // The name's own bytes stay with the row: a name that is not text of the code page shows
    // with replacement marks, and only a name the user changed is taken from the cell.
    table_->item(row, ColName)->setData(kNameBytesRole, QByteArray::fromStdString(point.name));
    SetCellText(row, ColPixelX, QString::number(point.pixelX));
    SetCellText(row, ColPixelY, QString::number(point.pixelY));
    SetCellText(row, ColNorth, Fixed3Text(point.measured.x));
    SetCellText(row, ColEast, Fixed3Text(point.measured.y));
    SetCellText(row, ColResidualX, QString());
    SetCellText(row, ColResidualY, QString());
    ClearSummary();
    if (addToModel) {
        manager_.correction.points.push_back(point);
        SaveCorrectionFile();
    }
}

void CCorrectDlg::ReloadFromModel() {
    table_->setRowCount(0);
    for (const ImageCorrectPoint& p : manager_.correction.points) AddPoint(false, p);
    ClearSummary();
}

std::string CCorrectDlg::NameFromRow(int row) const {
    const QTableWidgetItem* item = table_->item(row, ColName);
    if (item == nullptr) return std::string();
    const QVariant bytes = item->data(kNameBytesRole);
    if (bytes.isValid()) {
        std::string name = bytes.toByteArray().toStdString();
        if (QtFromAnsi(name) == item->text()) return name;
    }
    return AnsiFromQt(item->text());
}

bool CCorrectDlg::SaveCorrectionFile() {
    CMapImageCorrect& model = manager_.correction;
    if (model.gclPath.empty() || model.WriteGcl()) return true;
    ShowMessageBox(FormatText(Tr(txt::kCorrectionFileNotSaved), model.gclPath.c_str(),
                              model.lastWriteError.c_str()),
                   Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok,
                   static_cast<QWidget*>(this));
    return false;
}

ImageCorrectPoint CCorrectDlg::PointFromRow(int row) const {
    ImageCorrectPoint p;
    const QTableWidgetItem* serial = table_->item(row, ColSerial);
    p.used = serial && serial->checkState() == Qt::Unchecked ? 0 : 1;
    p.name = NameFromRow(row);
    p.pixelX = ParseLenientInt32(CellText(row, ColPixelX).toStdString());
    p.pixelY = ParseLenientInt32(CellText(row, ColPixelY).toStdString());
    p.measured.x = ParseLenientDouble(CellText(row, ColNorth).toStdString());
    p.measured.y = ParseLenientDouble(CellText(row, ColEast).toStdString());
    return p;
}

void CCorrectDlg::RebuildModelFromRows() {
    std::vector<ImageCorrectPoint>& points = manager_.correction.points;
    points.clear();
    for (int row = 0; row < table_->rowCount(); ++row) {
        ImageCorrectPoint p = PointFromRow(row);
        // A row with a missing pixel or coordinate cannot take part in a fit.
        for (int c : {ColPixelX, ColPixelY, ColNorth, ColEast})
            if (CellText(row, c).isEmpty()) p.used = 0;
        p.residual.x = ParseLenientDouble(CellText(row, ColResidualX).toStdString());
        p.residual.y = ParseLenientDouble(CellText(row, ColResidualY).toStdString());
        points.push_back(p);
    }
}

void CCorrectDlg::UpdateButtons() {
    // Modify, Delete, Clear, Swap, Compute.
    bool on[5] = {false, false, false, false, false};
    const int32_t type = manager_.correction.correctType;
    if (jobRunning_ || !manager_.IsImageLoaded()) {
        // Only the job's end enables them again; without an image there is nothing to edit.
    } else if (IsImgImage() || type == CorrectTypeBoundary) {
        on[0] = on[2] = true;
    } else if (type == CorrectTypeControlPoint) {
        for (bool& b : on) b = true;
    }
    for (int i = 0; i < 5; ++i) buttons_[i]->setEnabled(on[i]);
}

bool CCorrectDlg::EditBoundary() {
    CMapImageCorrect& model = manager_.correction;
    CCorrectBoundaryDlg dlg(this);
    dlg.west = model.west;
    dlg.north = model.north;
    dlg.east = model.east;
    dlg.south = model.south;
    if (dlg.exec() != QDialog::Accepted) return false;
    model.SetBoundary(dlg.west, dlg.north, dlg.east, dlg.south);
    SaveCorrectionFile();
    ReloadFromModel();
    manager_.FullExtent();
    if (hooks.refreshScaleText) hooks.refreshScaleText();
    manager_.Invalidate();
    return true;
}

void CCorrectDlg::OnModify() {
    if (jobRunning_ || table_->rowCount() == 0) return;
    CMapImageCorrect& model = manager_.correction;
    if (IsImgImage() || model.correctType == CorrectTypeBoundary) {
        EditBoundary();
        return;
    }
    const int row = FirstSelectedRow();
    if (row < 0) return;
    CCorrectControlPointDlg dlg(this);
    dlg.point = PointFromRow(row);
    if (dlg.exec() != QDialog::Accepted) return;
    ImageCorrectPoint p = dlg.point;
    p.residual = Coordinate{};
    // The reload below shows the model: let it first take what the other rows show, so that
    // a box ticked or unticked there since is not lost.
    RebuildModelFromRows();
    if (row < static_cast<int>(model.points.size())) model.points[row] = p;
    ReloadFromModel();
    SaveCorrectionFile();
    manager_.Invalidate();
}

void CCorrectDlg::OnDelete() {
    if (jobRunning_) return;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        ShowMessageBox(Tr(txt::kSelectPointToDelete), Tr(txt::kWarning), MbIcon::Exclamation,
                       MbButtons::Ok, static_cast<QWidget*>(this));
        return;
    }
    // Several selected rows all go, after one question; a single row goes at once.
    if (rows.size() > 1 && ShowMessageBox(FormatText(Tr(txt::kConfirmDeleteSelectedFmt),
                                                     static_cast<int>(rows.size())),
                                          Tr(txt::kWarning), MbIcon::Question, MbButtons::OkCancel,
                                          static_cast<QWidget*>(this)) != MbResult::Ok)
        return;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) table_->removeRow(*it);
    RebuildModelFromRows();
    ClearSummary();
    CMapImageCorrect& model = manager_.correction;
    if (table_->rowCount() == 0) {
        if (!IsImgImage()) model.correctType = CorrectTypeNone;
        UpdateButtons();
        if (hooks.refreshScaleText) hooks.refreshScaleText();
    }
    // Saved after the type, so that the file says what the model now is: a file naming
    // control points without any would reopen as such.
    SaveCorrectionFile();
    manager_.Invalidate();
}

void CCorrectDlg::OnClear() {
    if (jobRunning_) return;
    if (ShowMessageBox(Tr(txt::kConfirmClearPoints), Tr(txt::kWarning), MbIcon::Question,
                       MbButtons::OkCancel, static_cast<QWidget*>(this)) != MbResult::Ok)
        return;
    CMapImageCorrect& model = manager_.correction;
    table_->setRowCount(0);
    model.points.clear();
    ClearSummary();
    // An image that carries georeferencing of its own (a GeoTIFF, a world file) would take
    // it again on reopening without a file: the file keeps the cleared state instead.
    const bool ownAgain = !IsImgImage() && manager_.image.ownGeoTransform;
    if (ownAgain) {
        model.correctType = CorrectTypeNone;
        if (!model.WriteGcl())
            ShowMessageBox(
                WithSystemReason(
                    FormatText(Tr(txt::kCorrectionFileNotWritten), model.gclPath.c_str()),
                    model.lastWriteError),
                Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, static_cast<QWidget*>(this));
    }
    // A missing file is no error; one that stays would bring its points back on reopening.
    errno = 0;
    if (!ownAgain && !model.gclPath.empty() && PathExists(model.gclPath) &&
        !DeleteFilePath(model.gclPath)) {
        const std::string reason = std::strerror(errno != 0 ? errno : EIO);
        ShowMessageBox(
            FormatText(Tr(txt::kCorrectionFileNotDeleted), model.gclPath.c_str(), reason.c_str()),
            Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, static_cast<QWidget*>(this));
    }
    model.gclCharset.clear();  // the next file is a new one, in the system code page
    if (!IsImgImage()) model.correctType = CorrectTypeNone;
    UpdateButtons();
    if (hooks.refreshScaleText) hooks.refreshScaleText();
    manager_.Invalidate();
}

void CCorrectDlg::OnSwap() {
    if (jobRunning_) return;
    // Repairs points whose north and east were typed in exchanged order.
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QString north = CellText(row, ColNorth);
        SetCellText(row, ColNorth, CellText(row, ColEast));
        SetCellText(row, ColEast, north);
    }
    ClearSummary();
    CMapImageCorrect& model = manager_.correction;
    if (IsImgImage() || model.correctType == CorrectTypeBoundary) {
        model.SetBoundary(model.south, model.east, model.north, model.west);
        // The extent moved: show it where it now is.
        manager_.FullExtent();
        manager_.Invalidate();
    } else {
        RebuildModelFromRows();
    }
    SaveCorrectionFile();
    if (hooks.refreshScaleText) hooks.refreshScaleText();
}

void CCorrectDlg::OnCompute() {
    if (jobRunning_) return;
    // The turned image is 8-bit: wider samples are clamped, which the user hears first.
    if (const std::string question = WideSampleQuestion(manager_.image);
        !question.empty() &&
        ShowMessageBox(question, Tr(txt::kPrompt), MbIcon::Question, MbButtons::OkCancel,
                       static_cast<QWidget*>(this)) != MbResult::Ok)
        return;
    progress = 0;
    timers_->SetTimer(kProgressTimer, kProgressPeriodMs);
    jobRunning_ = true;
    UpdateButtons();
    // The rows become the model's points here, on the window's thread; the job works on a
    // copy and hands its results back to this thread.
    RebuildModelFromRows();
    if (hooks.jobStateChanged) hooks.jobStateChanged();
    job_ = hooks.startComputeJob ? hooks.startComputeJob(*this) : nullptr;
    if (!job_) OnJobEnded();
}

bool CCorrectDlg::WaitForJob(int timeoutMs) const { return !job_ || job_->WaitFor(timeoutMs); }

void CCorrectDlg::OnTimer(uint32_t) {
    if (busy->load() == 1) {
        progress += 10;
        if (progress >= 100) progress = 0;
        if (hooks.showProgress) hooks.showProgress(progress);
    } else if (hooks.showProgress) {
        hooks.showProgress(0);
    }
}

void CCorrectDlg::ShowResiduals(const std::vector<ImageCorrectPoint>& fitted) {
    const int rows = std::min<int>(table_->rowCount(), static_cast<int>(fitted.size()));
    for (int row = 0; row < rows; ++row) {
        SetCellText(row, ColResidualX, Fixed3Text(fitted[row].residual.x));
        SetCellText(row, ColResidualY, Fixed3Text(fitted[row].residual.y));
    }
    const ResidualSummary s = SummariseResiduals(fitted);
    char text[160];
    std::snprintf(text, sizeof text, Tr(txt::kResidualSummaryFmt), static_cast<int>(s.usedCount),
                  s.rms);
    summary_->setText(QString::fromUtf8(text));
}

void CCorrectDlg::ClearSummary() { summary_->clear(); }

void CCorrectDlg::OnJobEnded() {
    jobRunning_ = false;
    UpdateButtons();
    if (hooks.jobStateChanged) hooks.jobStateChanged();
}

void CCorrectDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void CCorrectDlg::Relayout() {
    if (initialised != 1 || width() <= kMinLayoutWidth) return;
    const int bw = buttons_[0]->width();
    const int x = width() - bw - kMargin;
    int y = kMargin;
    for (QPushButton* b : buttons_) {
        b->setGeometry(x, y, bw, b->height());
        y += b->height() + kMargin;
    }
    // The quality line sits under the table, which gives up its height for it.
    const int lineHeight = summary_->sizeHint().height();
    const int tableWidth = width() - bw - 3 * kMargin;
    const int tableHeight = std::max(0, height() - 2 * kMargin - lineHeight - kMargin / 2);
    table_->setGeometry(kMargin, kMargin, tableWidth, tableHeight);
    summary_->setGeometry(kMargin, kMargin + tableHeight + kMargin / 2, tableWidth, lineHeight);
}

void CCorrectDlg::keyPressEvent(QKeyEvent* event) {
    // Return and Escape neither confirm nor close anything inside the pane.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}
