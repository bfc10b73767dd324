/*
 * Builds the parts the entry dialogs share: edit fields named after their control id, an OK and a
 * Cancel button wired to accept and reject, the reading of trimmed field texts on OK, the
 * three-decimal text of coordinates and the warning box a dialog shows while it stays open.
 */
#include "georef/ui/EntryFields.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "platform/LenientNumber.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"

QLineEdit* MakeEditField(QWidget* parent, int id, const QRect& rect) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("edit%1").arg(id));
    e->setGeometry(rect);
    return e;
}

void MakeOkCancelButtons(QDialog* dialog, const QRect& ok, const QRect& cancel) {
    auto* okButton = new QPushButton(QString::fromUtf8("确定"), dialog);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(ok);
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(QString::fromUtf8("取消"), dialog);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(cancel);
    // Only OK, or Enter through the default button, makes exec return Accepted; Cancel and closing
    // the dialog reject it.
    QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
}

// texts must have room for one string per field; every field is read even after an empty one, so
// each slot is filled and only the result tells of a gap.
bool TakeTrimmedTexts(std::initializer_list<const QLineEdit*> fields, std::string* texts) {
    bool complete = true;
    for (const QLineEdit* field : fields) {
        *texts = field->text().trimmed().toStdString();
        if (texts->empty()) complete = false;
        ++texts;
    }
    return complete;
}

void WarnFromDialog(QWidget* dialog, const char* text) {
    ShowMessageBox(text, Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, dialog);
}

QString Fixed3Text(double value) { return QString::fromStdString(FormatFixed(value, 3)); }
