/*
 * Builds the modal about box: the application icon spans two rows on the left, the version and
 * build-date labels sit in the stretching middle column, and a default OK button on the right
 * accepts the dialog.
 */
#include "app/AboutDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "res/Artwork.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("关于 Tessaril3"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    auto* version = new QLabel(QString::fromUtf8("Tessaril  3.0 版"), this);
    auto* date = new QLabel(QString::fromUtf8("Build Date:") + BuildDate(), this);
    date->setObjectName("buildDate");
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(version, 0, 1);
    grid->addWidget(date, 1, 1);
    grid->addWidget(ok, 0, 2, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    // About 182 x 97 dialog units at the usual dialog font.
    resize(300, 160);
}

// __DATE__ is fixed when this file is compiled, so the date shown is this file's compile date.
QString CAboutDlg::BuildDate() { return QString::fromLatin1(__DATE__); }
