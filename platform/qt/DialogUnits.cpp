/*
 * Converts dialog units to pixels from the dialog font's metrics, rounding each value to the
 * nearest pixel.
 */
#include "platform/qt/DialogUnits.h"

#include <QFontMetricsF>
#include <QWidget>

namespace {
// For example, 10 units at 1.75 pixels per unit gives 17.5 + 0.5, which truncates to 18.
int Scale(int units, double unit) { return static_cast<int>(units * unit + 0.5); }
}  // namespace

CDialogUnits::CDialogUnits(const QWidget& dialog) {
    const QFontMetricsF fm(dialog.font());
    // The average width is taken over the 52 Latin letters.
    const double avgWidth = fm.horizontalAdvance(QStringLiteral(
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                            52.0;
    unitX_ = avgWidth / 4.0;
    unitY_ = fm.height() / 8.0;
}

QRect CDialogUnits::Rect(int x, int y, int w, int h) const {
    return QRect(Scale(x, unitX_), Scale(y, unitY_), Scale(w, unitX_), Scale(h, unitY_));
}

QSize CDialogUnits::Size(int w, int h) const { return QSize(Scale(w, unitX_), Scale(h, unitY_)); }
