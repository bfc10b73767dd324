/*
 * Turns a map-view pick or the boundary command into a change of the correction model through the
 * pane, doing nothing while a compute job runs.
 */
#include "georef/ui/ControlPointCommands.h"

#include "georef/ui/CorrectControlPointDlg.h"
#include "georef/ui/CorrectDlg.h"
#include "mapview/MapManage.h"

void PickControlPoint(CMapManage& manager, CCorrectDlg& pane, int32_t x, int32_t y) {
    if (pane.IsJobRunning() || !manager.PickingAllowed()) return;
    const PointerPlace place = manager.PlaceAt(x, y);
    if (!place.onImage) return;
    CCorrectControlPointDlg dlg(pane.window());
    dlg.point.used = 1;
    dlg.point.pixelX = place.pixelX;
    dlg.point.pixelY = place.pixelY;
    if (dlg.exec() != QDialog::Accepted) return;
    // The type is set before UpdateButtons, so every control-point button is enabled before the
    // point is added.
    manager.correction.correctType = CorrectTypeControlPoint;
    pane.UpdateButtons();
    pane.AddPoint(true, dlg.point);
    manager.Invalidate();
}

void RunBoundaryCommand(CMapManage& manager, CCorrectDlg& pane) {
    if (pane.IsJobRunning() || !pane.EditBoundary()) return;
    // An ImageTypeImg image keeps its correction type; its boundary is still edited.
    if (manager.imageType != ImageTypeImg) manager.correction.correctType = CorrectTypeBoundary;
    pane.UpdateButtons();
}
