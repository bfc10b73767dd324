#include "georef/ui/CorrectControlPointDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "platform/LenientNumber.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/QtText.h"

namespace {
QLineEdit* MakeField(QWidget* parent, int id, const char* label, const CDialogUnits& du, int y) {
    auto* l = new QLabel(QString::fromUtf8(label), parent);
    l->setGeometry(du.Rect(41, y + 2, 54, 10));  // centred on its field
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("edit%1").arg(id));
    e->setGeometry(du.Rect(96, y, 107, 14));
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

    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(du.Rect(136, 147, 50, 16));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(du.Rect(190, 147, 50, 16));
    connect(ok, &QPushButton::clicked, this, &CCorrectControlPointDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CCorrectControlPointDlg::reject);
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
        north_->setText(QString::fromStdString(FormatFixed(point.measured.x, 3)));
        east_->setText(QString::fromStdString(FormatFixed(point.measured.y, 3)));
        name_->setFocus();
    }
    QDialog::showEvent(event);
}

void CCorrectControlPointDlg::Warn(const char* text) {
    ShowMessageBox(text, Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok,
                   static_cast<QWidget*>(this));
}

void CCorrectControlPointDlg::accept() {
    const std::string px = pixelX_->text().trimmed().toStdString();
    const std::string py = pixelY_->text().trimmed().toStdString();
    const std::string north = north_->text().trimmed().toStdString();
    const std::string east = east_->text().trimmed().toStdString();
    if (px.empty() || py.empty() || north.empty() || east.empty()) {
        Warn(Tr(txt::kFillCompleteCoordinate));
        return;
    }
    // The name is taken as typed, but it must survive the correction file, which is one
    // comma-separated line per point and stores names in the system code page.
    const QString typed = name_->text();
    const std::string name = AnsiFromQt(typed);
    if (!typed.isEmpty() && name.empty()) {
        Warn(Tr(txt::kPointNameNotEncodable));
        return;
    }
    if (!CMapImageCorrect::IsStorablePointName(name)) {
        Warn(Tr(txt::kPointNameNotStorable));
        return;
    }
    point.name = name;
    point.pixelX = ParseLenientInt32(px);
    point.pixelY = ParseLenientInt32(py);
    point.measured.x = ParseLenientDouble(north);
    point.measured.y = ParseLenientDouble(east);
    QDialog::accept();
}
