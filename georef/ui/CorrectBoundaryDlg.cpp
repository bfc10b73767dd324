/*
 * Builds the four-field boundary dialog, fills it from the public values when it first shows, and
 * on OK parses the fields back. Empty fields, and a rectangle that is too thin, inverted or not
 * finite, are refused. The caller sets north, west, east and south before exec and reads them
 * after OK.
 */
#include "georef/ui/CorrectBoundaryDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <string>

#include "georef/ui/EntryFields.h"
#include "platform/LenientNumber.h"
#include "platform/TextTable.h"
#include "platform/qt/DialogUnits.h"

namespace {
// Smallest extent between opposite edges that the dialog accepts.
constexpr double kMinExtent = 0.0001;

// The label is parented to the dialog, which owns it, and buddied to its field.
void MakeLabel(QWidget* parent, const char* text, const QRect& rect, QLineEdit* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(rect);
    l->setBuddy(buddy);
}

}  // namespace

CCorrectBoundaryDlg::CCorrectBoundaryDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("输入边界坐标"));
    const CDialogUnits du(*this);
    setFixedSize(du.Size(292, 163));

    north_ = MakeEditField(this, IDC_NORTH, du.Rect(119, 20, 85, 14));
    west_ = MakeEditField(this, IDC_WEST, du.Rect(47, 66, 85, 14));
    east_ = MakeEditField(this, IDC_EAST, du.Rect(200, 66, 85, 14));
    south_ = MakeEditField(this, IDC_SOUTH, du.Rect(122, 110, 85, 14));
    MakeLabel(this, "北坐标:", du.Rect(81, 22, 36, 10), north_);
    MakeLabel(this, "西坐标:", du.Rect(7, 68, 36, 10), west_);
    MakeLabel(this, "东坐标:", du.Rect(158, 68, 36, 10), east_);
    MakeLabel(this, "南坐标:", du.Rect(83, 112, 36, 10), south_);
    // Tab moves through north, west, east, south, top to bottom as the compass layout reads.
    setTabOrder(north_, west_);
    setTabOrder(west_, east_);
    setTabOrder(east_, south_);

    MakeOkCancelButtons(this, du.Rect(177, 140, 50, 16), du.Rect(235, 140, 50, 16));
}

// Maps a control id to its edit field; any other id gives null.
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
    // The fields are filled on the first show only, so showing the dialog again keeps what was
    // typed.
    if (!filled_) {
        filled_ = true;
        north_->setText(Fixed3Text(north));
        west_->setText(Fixed3Text(west));
        east_->setText(Fixed3Text(east));
        south_->setText(Fixed3Text(south));
        north_->setFocus();
    }
    QDialog::showEvent(event);
}

void CCorrectBoundaryDlg::accept() {
    std::string t[4];  // south, north, west, east
    if (!TakeTrimmedTexts({south_, north_, west_, east_}, t)) {
        WarnFromDialog(this, Tr(txt::kInputValidData));
        return;
    }
    south = ParseLenientDouble(t[0]);
    north = ParseLenientDouble(t[1]);
    west = ParseLenientDouble(t[2]);
    east = ParseLenientDouble(t[3]);
    // Huge values overflow the difference; such a rectangle could not be stored either.
    const double height = north - south, width = east - west;
    // Example: north 1000 and south 999.99995 give a height of 0.00005, below kMinExtent, so the
    // rectangle is refused. A NaN height fails both comparisons and is caught by isfinite.
    if (height < kMinExtent || width < kMinExtent || !std::isfinite(height) ||
        !std::isfinite(width)) {
        WarnFromDialog(this, Tr(txt::kCheckDataValidity));
        return;
    }
    QDialog::accept();
}
