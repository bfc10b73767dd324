#pragma once
// The modal dialog "输入控制点" that edits one control point: its name, pixel position and
// measured north and east. It never touches the correction model: the caller sets `point`
// before showing it and takes `point` back after OK.

#include <QDialog>

#include "georef/CorrectModel.h"

class QLineEdit;

class CCorrectControlPointDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_NAME = 1007,
        IDC_PIXEL_X = 1008,
        IDC_PIXEL_Y = 1009,
        IDC_NORTH = 1010,
        IDC_EAST = 1011,
    };

    explicit CCorrectControlPointDlg(QWidget* parent = nullptr);

    // The edit field of a control id; null for other ids.
    QLineEdit* Field(int id) const;

    // OK: checks the fields; on bad input warns and stays open, leaving `point` as it was.
    void accept() override;

    // Shown in the fields when the dialog opens; after OK, what the user entered. `used`
    // and `residual` pass through unchanged.
    ImageCorrectPoint point;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* name_;
    QLineEdit* pixelX_;
    QLineEdit* pixelY_;
    QLineEdit* north_;
    QLineEdit* east_;
    bool filled_ = false;
};
