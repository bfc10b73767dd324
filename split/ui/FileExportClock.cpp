// The export dialog's clock of the estimated remaining time: the worker's timing messages
// set it, the dialog's one-second timer redraws it from the clock glyphs.
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "res/ClockGlyphs.h"
#include "split/ui/FileExportDlg.h"

namespace {
constexpr int kSeparatorY = 3;
// Room for three hour digits: 9 glyphs of the clock.
constexpr int kClockWidth = 7 * kClockDigitWidth + 2 * kClockSeparatorWidth;
}  // namespace

// Control 1028: the clock draws itself from the dialog's glyphs and values.
class CClockFrame : public QWidget {
public:
    explicit CClockFrame(CFileExportDlg& dlg) : QWidget(&dlg), dlg_(dlg) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!dlg_.clockOn) return;
        QPainter p(this);
        dlg_.PaintClock(p);
    }

private:
    CFileExportDlg& dlg_;
};

QWidget* CFileExportDlg::MakeClock() {
    QWidget* clock = new CClockFrame(*this);
    clock->setFixedSize(kClockWidth, kClockDigitHeight);
    QSizePolicy keepRoom = clock->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    clock->setSizePolicy(keepRoom);
    clock->hide();
    return clock;
}

intptr_t CFileExportDlg::OnSplitTiming(uintptr_t wParam, intptr_t lParam) {
    if (lParam == kTimingEnd) {
        clockOn = 0;
        clock_->hide();
        return 0;
    }
    if (lParam == kTimingBegin) {
        clockOn = 1;
        clock_->show();
    }
    // The estimate comes as 32 unsigned bits; read as signed, as a running estimate can
    // never be negative a negative value shows 0.
    const int32_t s = std::max<int32_t>(static_cast<int32_t>(static_cast<uint32_t>(wParam)), 0);
    hours = s / 3600;
    minutes = s % 3600 / 60;
    seconds = s % 60;
    if (hours > kClockMaxHours) {
        hours = kClockMaxHours;
        minutes = seconds = 59;
    }
    return 0;
}

void CFileExportDlg::PaintClock(QPainter& p) const {
    // Glyphs left to right, each where the previous one ends: digits at the top, separators
    // 3 pixels lower.
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", std::clamp<int>(hours, 0, kClockMaxHours),
                  std::clamp<int>(minutes, 0, 59), std::clamp<int>(seconds, 0, 59));
    int x = 0;
    for (const char* c = text; *c; ++c) {
        const bool separator = *c == ':';
        const QImage& g = glyphs[separator ? 10 : *c - '0'];
        p.drawImage(x, separator ? kSeparatorY : 0, g);
        x += g.width();
    }
}
