#include "georef/ui/ControlPointCommands.h"

#include "georef/ui/CorrectControlPointDlg.h"
#include "georef/ui/CorrectDlg.h"
#include "mapview/MapManage.h"

void PickControlPoint(CMapManage& manager, CCorrectDlg& pane, int32_t x, int32_t y) {
    CMapImageCorrect& model = manager.correction;
    if (pane.IsJobRunning() || manager.imageType == ImageTypeImg ||
        model.correctType == CorrectTypeBoundary)
        return;
    const Coordinate survey = manager.ScreenToSurvey(x, y);  // x north, y east
    int32_t px = 0, py = 0;
    model.SurveyToPixel(survey.x, survey.y, px, py);
    // The far edges count as on the image: a click on the last column's right half rounds
    // to px = width.
    if (px < 0 || py < 0 || px > manager.image.width || py > manager.image.height) return;
    CCorrectControlPointDlg dlg(pane.window());
    dlg.point.used = 1;
    dlg.point.pixelX = px;
    dlg.point.pixelY = py;
    if (dlg.exec() != QDialog::Accepted) return;
    model.correctType = CorrectTypeControlPoint;
    pane.UpdateButtons();
    pane.AddPoint(true, dlg.point);
    manager.Invalidate();
}

void RunBoundaryCommand(CMapManage& manager, CCorrectDlg& pane) {
    if (pane.IsJobRunning() || !pane.EditBoundary()) return;
    if (manager.imageType != ImageTypeImg) manager.correction.correctType = CorrectTypeBoundary;
    pane.UpdateButtons();
}
