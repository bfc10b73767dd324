#include "georef/ui/CorrectBoundaryDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <string>

#include "platform/LenientNumber.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/qt/DialogUnits.h"

namespace {
// Smallest extent between opposite edges that the dialog accepts.
constexpr double kMinExtent = 0.0001;

QLineEdit* MakeField(QWidget* parent, int id, const QRect& rect) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("edit%1").arg(id));
    e->setGeometry(rect);
    return e;
}

void MakeLabel(QWidget* parent, const char* text, const QRect& rect, QLineEdit* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(rect);
    l->setBuddy(buddy);
}

QString Fixed3(double v) { return QString::fromStdString(FormatFixed(v, 3)); }
}  // namespace

CCorrectBoundaryDlg::CCorrectBoundaryDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("输入边界坐标"));
    const CDialogUnits du(*this);
    setFixedSize(du.Size(292, 163));

    north_ = MakeField(this, IDC_NORTH, du.Rect(119, 20, 85, 14));
    west_ = MakeField(this, IDC_WEST, du.Rect(47, 66, 85, 14));
    east_ = MakeField(this, IDC_EAST, du.Rect(200, 66, 85, 14));
    south_ = MakeField(this, IDC_SOUTH, du.Rect(122, 110, 85, 14));
    MakeLabel(this, "北坐标:", du.Rect(81, 22, 36, 10), north_);
    MakeLabel(this, "西坐标:", du.Rect(7, 68, 36, 10), west_);
    MakeLabel(this, "东坐标:", du.Rect(158, 68, 36, 10), east_);
    MakeLabel(this, "南坐标:", du.Rect(83, 112, 36, 10), south_);
    setTabOrder(north_, west_);
    setTabOrder(west_, east_);
    setTabOrder(east_, south_);

    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(du.Rect(177, 140, 50, 16));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(du.Rect(235, 140, 50, 16));
    connect(ok, &QPushButton::clicked, this, &CCorrectBoundaryDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CCorrectBoundaryDlg::reject);
}

QLineEdit* CCorrectBoundaryDlg::Field(int id) const {
    switch (id) {
        case IDC_SOUTH:
            return south_;
        case IDC_WEST:
            return west_;
        case IDC_NORTH:
            return north_;
        case IDC_EAST:
            return east_;
        default:
            return nullptr;
    }
}

void CCorrectBoundaryDlg::showEvent(QShowEvent* event) {
    if (!filled_) {
        filled_ = true;
        north_->setText(Fixed3(north));
        west_->setText(Fixed3(west));
        east_->setText(Fixed3(east));
        south_->setText(Fixed3(south));
        north_->setFocus();
    }
    QDialog::showEvent(event);
}

void CCorrectBoundaryDlg::Warn(const char* text) {
    ShowMessageBox(text, Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok,
                   static_cast<QWidget*>(this));
}

void CCorrectBoundaryDlg::accept() {
    const std::string s = south_->text().trimmed().toStdString();
    const std::string n = north_->text().trimmed().toStdString();
    const std::string w = west_->text().trimmed().toStdString();
    const std::string e = east_->text().trimmed().toStdString();
    if (s.empty() || n.empty() || w.empty() || e.empty()) {
        Warn(Tr(txt::kInputValidData));
        return;
    }
    south = ParseLenientDouble(s);
    north = ParseLenientDouble(n);
    west = ParseLenientDouble(w);
    east = ParseLenientDouble(e);
    // Huge values overflow the difference; such a rectangle could not be stored either.
    const double height = north - south, width = east - west;
    if (height < kMinExtent || width < kMinExtent || !std::isfinite(height) ||
        !std::isfinite(width)) {
        Warn(Tr(txt::kCheckDataValidity));
        return;
    }
    QDialog::accept();
}
