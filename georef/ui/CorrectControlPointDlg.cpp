#include "georef/ui/CorrectControlPointDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <string>

#include "georef/ui/EntryFields.h"
#include "platform/LenientNumber.h"
#include "platform/TextTable.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/QtText.h"

namespace {
QLineEdit* MakeField(QWidget* parent, int id, const char* label, const CDialogUnits& du, int y) {
    auto* l = new QLabel(QString::fromUtf8(label), parent);
    l->setGeometry(du.Rect(41, y + 2, 54, 10));  // centred on its field
    QLineEdit* e = MakeEditField(parent, id, du.Rect(96, y, 107, 14));
    l->setBuddy(e);
    return e;
}
}  // namespace

CCorrectControlPointDlg::CCorrectControlPointDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("输入控制点"));
    const CDialogUnits du(*this);
    setFixedSize(du.Size(247, 170));

    auto* group = new QGroupBox(QString::fromUtf8("图像控制点"), this);
    group->setGeometry(du.Rect(7, 7, 233, 130));
    group->lower();
    name_ = MakeField(this, IDC_NAME, "点名:", du, 18);
    pixelX_ = MakeField(this, IDC_PIXEL_X, "像素坐标x:", du, 40);
    pixelY_ = MakeField(this, IDC_PIXEL_Y, "像素坐标y:", du, 62);
    north_ = MakeField(this, IDC_NORTH, "地理北坐标:", du, 84);
    east_ = MakeField(this, IDC_EAST, "地理东坐标:", du, 106);

    MakeOkCancelButtons(this, du.Rect(136, 147, 50, 16), du.Rect(190, 147, 50, 16));
}

QLineEdit* CCorrectControlPointDlg::Field(int id) const {
    switch (id) {
        case IDC_NAME:
            return name_;
        case IDC_PIXEL_X:
            return pixelX_;
        case IDC_PIXEL_Y:
            return pixelY_;
        case IDC_NORTH:
            return north_;
        case IDC_EAST:
            return east_;
        default:
            return nullptr;
    }
}

void CCorrectControlPointDlg::showEvent(QShowEvent* event) {
    // The fields take the caller's point once, when the dialog first opens.
    if (!filled_) {
        filled_ = true;
        name_->setText(QtFromAnsi(point.name));
        pixelX_->setText(QString::number(point.pixelX));
        pixelY_->setText(QString::number(point.pixelY));
        north_->setText(Fixed3Text(point.measured.x));
        east_->setText(Fixed3Text(point.measured.y));
        name_->setFocus();
    }
    QDialog::showEvent(event);
}

void CCorrectControlPointDlg::accept() {
    std::string t[4];  // pixel x, pixel y, north, east
    if (!TakeTrimmedTexts({pixelX_, pixelY_, north_, east_}, t)) {
        WarnFromDialog(this, Tr(txt::kFillCompleteCoordinate));
        return;
    }
    // The name is taken as typed, but it must survive the correction file, which is one
    // comma-separated line per point and stores names in the system code page.
    const QString typed = name_->text();
    // A name left as shown keeps its bytes, also when they are not text of the code page
    // (then the field shows replacement marks, which must not reach the file).
    const std::string name = typed == QtFromAnsi(point.name) ? point.name : AnsiFromQt(typed);
    if (!typed.isEmpty() && name.empty()) {
        WarnFromDialog(this, Tr(txt::kPointNameNotEncodable));
        return;
    }
    if (!CMapImageCorrect::IsStorablePointName(name)) {
        WarnFromDialog(this, Tr(txt::kPointNameNotStorable));
        return;
    }
    point.name = name;
    point.pixelX = ParseLenientInt32(t[0]);
    point.pixelY = ParseLenientInt32(t[1]);
    point.measured.x = ParseLenientDouble(t[2]);
    point.measured.y = ParseLenientDouble(t[3]);
    QDialog::accept();
}
