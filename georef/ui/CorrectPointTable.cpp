// The control-point pane's table: the model's points as rows and the rows back as points.
// The table is the editing surface, so a point is always read from what its row shows.
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

#include "georef/ui/CorrectDlg.h"
#include "georef/ui/EntryFields.h"
#include "mapview/MapManage.h"
#include "platform/LenientNumber.h"
#include "platform/TextTable.h"
#include "platform/qt/QtText.h"

namespace {
constexpr int kHeaderPadding = 16;  // the header's margins and its sort indicator space
constexpr int kNameBytesRole = Qt::UserRole + 1;  // a row's point name as its bytes
constexpr int kColumnWidths[CCorrectDlg::ColumnCount] = {60, 120, 120, 120, 120, 120, 120, 120};
}  // namespace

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
