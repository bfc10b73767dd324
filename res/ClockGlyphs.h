#pragma once
// The eleven pictures of the export dialog's remaining-time clock, drawn in code: ten
// seven-segment digits and the separator, transparent where nothing is drawn. They keep the
// numbers of the program's picture resources, so the glyph of digit d is 326 + d.

#include <QImage>

constexpr int kClockDigitFirstId = 326;  // 326 ... 335: digits 0 ... 9
constexpr int kClockSeparatorId = 336;
constexpr int kClockDigitWidth = 27;
constexpr int kClockDigitHeight = 30;
constexpr int kClockSeparatorWidth = 9;
constexpr int kClockSeparatorHeight = 22;

// The picture of resource id (326 to 336); a null image for any other id.
QImage ClockGlyph(int id);
