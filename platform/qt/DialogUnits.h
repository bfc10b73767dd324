#pragma once
// Dialog units: positions and sizes of dialog templates given relative to the dialog's font,
// so that a layout keeps its proportions whatever font the desktop uses. One horizontal unit
// is a quarter of the font's average character width, one vertical unit an eighth of its
// height.

#include <QRect>

class QWidget;

class CDialogUnits {
public:
    explicit CDialogUnits(const QWidget& dialog);
    QRect Rect(int x, int y, int w, int h) const;
    QSize Size(int w, int h) const;

private:
    double unitX_;
    double unitY_;
};
