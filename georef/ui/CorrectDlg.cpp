// The control-point pane itself: its buttons, which of them the image and the model allow,
// and the placing of table, buttons and quality line.
#include "georef/ui/CorrectDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

#include "mapview/MapManage.h"
#include "platform/qt/WindowTimers.h"

namespace {
constexpr int kMargin = 6;
constexpr int kMinLayoutWidth = 300;  // narrower panes keep their controls where they are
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

QPushButton* CCorrectDlg::Button(int id) const {
    for (int i = 0; i < 5; ++i)
        if (kButtonIds[i] == id) return buttons_[i];
    return nullptr;
}

bool CCorrectDlg::IsImgImage() const { return manager_.imageType == ImageTypeImg; }

bool CCorrectDlg::EditsBoundary() const {
    return IsImgImage() || manager_.correction.correctType == CorrectTypeBoundary;
}

void CCorrectDlg::UpdateButtons() {
    // Modify, Delete, Clear, Swap, Compute.
    bool on[5] = {false, false, false, false, false};
    if (jobRunning_ || !manager_.IsImageLoaded()) {
        // Only the job's end enables them again; without an image there is nothing to edit.
    } else if (EditsBoundary()) {
        on[0] = on[2] = true;
    } else if (manager_.correction.correctType == CorrectTypeControlPoint) {
        for (bool& b : on) b = true;
    }
    for (int i = 0; i < 5; ++i) buttons_[i]->setEnabled(on[i]);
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
