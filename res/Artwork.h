#pragma once
// The program's own pictures, drawn when first asked for: the toolbar strip, the application
// and output-pane icons and the two custom cursors. Nothing here comes from image files.

#include <QCursor>
#include <QIcon>
#include <QImage>

// Buttons in toolbar order: open, export, zoom in, zoom out, full extent, pan, measure,
// pick point, boundary, about.
constexpr int kToolbarButtonCount = 10;
constexpr int kToolbarButtonSize = 22;

// The 220 x 22 strip, 22 x 22 per button, transparent where nothing is drawn.
QImage ToolbarStrip();
// Button index of the strip as an icon.
QIcon ToolbarIcon(int index);

QIcon ApplicationIcon();
// The application icon drawn at size x size pixels (the desktop entry's icon files too).
QImage ApplicationIconImage(int size);
QIcon OutputPaneIcon();

// 32 x 32 cursors: an open hand with its hotspot at (16, 14); green lines across the cell
// through (15, 16) with a red 7 x 7 square around that point, hotspot (0, 0).
QCursor HandCursor();
QCursor PickCursor();
QImage HandCursorImage();
QImage PickCursorImage();
