#pragma once
// The modal dialog "输入边界坐标" that edits the survey coordinates of the image's four edges,
// laid out like a compass. It never touches the correction model: the caller sets the four
// values before showing it and takes them back after OK.

#include <QDialog>

class QLineEdit;

class CCorrectBoundaryDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_SOUTH = 1012,
        IDC_WEST = 1013,
        IDC_NORTH = 1014,
        IDC_EAST = 1015,
    };

    explicit CCorrectBoundaryDlg(QWidget* parent = nullptr);

    QLineEdit* Field(int id) const;

    // OK: checks the fields; on bad input warns and stays open.
    void accept() override;

    // Survey coordinates: west and east are east values of the left and right edges, north
    // and south the north values of the top and bottom edges.
    double west = 0;
    double north = 0;
    double east = 0;
    double south = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* south_;
    QLineEdit* west_;
    QLineEdit* north_;
    QLineEdit* east_;
    bool filled_ = false;
};
