#pragma once
// The map view's two ways of georeferencing the open image: picking a pixel as a new control
// point, and entering the image's boundary. Both go through the control-point pane, which
// keeps the model's points and its table in step.

#include <cstdint>

class CCorrectDlg;
class CMapManage;

// Picking at client point (x, y) of the map view, after the press reached the mouse tool:
// for a pixel on the image (its right and bottom edge included) opens the control-point
// dialog, and on OK appends the point. Nothing happens beside the image, on an Imagine
// image, on a boundary-corrected image, or while a compute job runs.
void PickControlPoint(CMapManage& manager, CCorrectDlg& pane, int32_t x, int32_t y);

// The boundary command: the boundary dialog; on OK the model is tied by that boundary, saved
// and shown. Nothing happens while a compute job runs.
void RunBoundaryCommand(CMapManage& manager, CCorrectDlg& pane);
