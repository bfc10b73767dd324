// The control-point pane's edits: Modify (a point, or the boundary), Delete, Clear and Swap.
// Each leaves table, model, correction file and map view in step.
#include <QTableWidget>

#include "georef/ui/CorrectBoundaryDlg.h"
#include "georef/ui/CorrectControlPointDlg.h"
#include "georef/ui/CorrectDlg.h"
#include "mapview/MapManage.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"

bool CCorrectDlg::EditBoundary() {
    CMapImageCorrect& model = manager_.correction;
    CCorrectBoundaryDlg dlg(this);
    dlg.west = model.west;
    dlg.north = model.north;
    dlg.east = model.east;
    dlg.south = model.south;
    if (dlg.exec() != QDialog::Accepted) return false;
    model.SetBoundary(dlg.west, dlg.north, dlg.east, dlg.south);
    SaveCorrectionFile();
    ReloadFromModel();
    manager_.FullExtent();
    if (hooks.refreshScaleText) hooks.refreshScaleText();
    manager_.Invalidate();
    return true;
}

void CCorrectDlg::OnModify() {
    if (jobRunning_ || table_->rowCount() == 0) return;
    CMapImageCorrect& model = manager_.correction;
    if (EditsBoundary()) {
        EditBoundary();
        return;
    }
    const int row = FirstSelectedRow();
    if (row < 0) return;
    CCorrectControlPointDlg dlg(this);
    dlg.point = PointFromRow(row);
    if (dlg.exec() != QDialog::Accepted) return;
    ImageCorrectPoint p = dlg.point;
    p.residual = Coordinate{};
    // The reload below shows the model: let it first take what the other rows show, so that
    // a box ticked or unticked there since is not lost.
    RebuildModelFromRows();
    if (row < static_cast<int>(model.points.size())) model.points[row] = p;
    ReloadFromModel();
    SaveCorrectionFile();
    manager_.Invalidate();
}

void CCorrectDlg::OnDelete() {
    if (jobRunning_) return;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        ShowMessageBox(Tr(txt::kSelectPointToDelete), Tr(txt::kWarning), MbIcon::Exclamation,
                       MbButtons::Ok, static_cast<QWidget*>(this));
        return;
    }
    // Several selected rows all go, after one question; a single row goes at once.
    if (rows.size() > 1 && ShowMessageBox(FormatText(Tr(txt::kConfirmDeleteSelectedFmt),
                                                     static_cast<int>(rows.size())),
                                          Tr(txt::kWarning), MbIcon::Question, MbButtons::OkCancel,
                                          static_cast<QWidget*>(this)) != MbResult::Ok)
        return;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) table_->removeRow(*it);
    RebuildModelFromRows();
    ClearSummary();
    CMapImageCorrect& model = manager_.correction;
    if (table_->rowCount() == 0) {
        if (!IsImgImage()) model.correctType = CorrectTypeNone;
        UpdateButtons();
        if (hooks.refreshScaleText) hooks.refreshScaleText();
    }
    // Saved after the type, so that the file says what the model now is: a file naming
    // control points without any would reopen as such.
    SaveCorrectionFile();
    manager_.Invalidate();
}

void CCorrectDlg::OnClear() {
    if (jobRunning_) return;
    if (ShowMessageBox(Tr(txt::kConfirmClearPoints), Tr(txt::kWarning), MbIcon::Question,
                       MbButtons::OkCancel, static_cast<QWidget*>(this)) != MbResult::Ok)
        return;
    CMapImageCorrect& model = manager_.correction;
    table_->setRowCount(0);
    model.points.clear();
    ClearSummary();
    ClearCorrectionFile();
    if (!IsImgImage()) model.correctType = CorrectTypeNone;
    UpdateButtons();
    if (hooks.refreshScaleText) hooks.refreshScaleText();
    manager_.Invalidate();
}

void CCorrectDlg::OnSwap() {
    if (jobRunning_) return;
    // Repairs points whose north and east were typed in exchanged order.
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QString north = CellText(row, ColNorth);
        SetCellText(row, ColNorth, CellText(row, ColEast));
        SetCellText(row, ColEast, north);
    }
    ClearSummary();
    CMapImageCorrect& model = manager_.correction;
    if (EditsBoundary()) {
        model.SetBoundary(model.south, model.east, model.north, model.west);
        // The extent moved: show it where it now is.
        manager_.FullExtent();
        manager_.Invalidate();
    } else {
        RebuildModelFromRows();
    }
    SaveCorrectionFile();
    if (hooks.refreshScaleText) hooks.refreshScaleText();
}
