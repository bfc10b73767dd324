#pragma once
// The about box: icon, version and the date this program was built.

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    // The build date in the compiler's form, such as "Jan 13 2015".
    static QString BuildDate();
};
