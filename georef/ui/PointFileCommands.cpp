/*
 * Runs the file-menu commands that move control points between the pane and point files, and the
 * offer of an image's own ground control points. Import checks for a running job, a loaded image
 * and a refusal, asks for a file and hands it to the core importer. It then rebuilds the model
 * from the table, applies the points and reloads the pane. Export rebuilds the model from the rows
 * first, so the file holds what the table shows. A failure is told as a warning and a success as a
 * prompt.
 */
#include "georef/ui/PointFileCommands.h"

#include <QFileDialog>

#include "georef/PointExchange.h"
#include "georef/ui/CorrectDlg.h"
#include "mapview/MapManage.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/qt/Choosers.h"
#include "platform/qt/QtText.h"

namespace {
void Warn(QWidget* owner, const std::string& text) {
    ShowMessageBox(text, Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, owner);
}
void Tell(QWidget* owner, const std::string& text) {
    ShowMessageBox(text, Tr(txt::kPrompt), MbIcon::Information, MbButtons::Ok, owner);
}
}  // namespace

// A function-local static, built on first use, so a replaced chooser stays in place for every
// later command.
PointFileChoosers& PointFileDialogs() {
    static PointFileChoosers choosers{
        [](QWidget* parent) { return ChooseOpenFile(parent, Tr(txt::kPointsFileFilter)); },
        [](QWidget* parent) {
            QString selected;
            const QString path = QFileDialog::getSaveFileName(
                parent, QString(), QString(), QtFilterFromPairs(Tr(txt::kPointsFileFilter)),
                &selected);
            return AnsiFromQt(path);
        }};
    return choosers;
}

void ImportControlPoints(CMapManage& manager, CCorrectDlg& pane, QWidget* owner) {
    // While a fit runs the points must not change, so the command does nothing.
    if (pane.IsJobRunning() || !manager.IsImageLoaded()) return;
    CMapImageCorrect& model = manager.correction;
    // A non-null text is the reason for refusing and is shown as it is.
    if (const char* refusal = PointEntryRefusal(manager.imageType, model.correctType)) {
        Warn(owner, refusal);
        return;
    }
    const std::string path = PointFileDialogs().openFile(owner);
    if (path.empty()) return;
    const SourceFrame frame = ReadSourceFrame(manager.imagePath);
    PointImport in = ImportPointsFile(path, frame, manager.image.width, manager.image.height);
    // A file in degrees fails first; only a Yes repeats the import with the last argument true,
    // and a No ends without a warning.
    if (!in.ok && in.geographicCrs) {
        // Degrees are refused unless the user says they know what they do.
        if (ShowMessageBox(path + "\n" + in.error + "\n" + Tr(txt::kAskContinue), Tr(txt::kPrompt),
                           MbIcon::Question, MbButtons::YesNo, owner) != MbResult::Yes)
            return;
        in = ImportPointsFile(path, frame, manager.image.width, manager.image.height, true);
    }
    // Reached by any other failure, or by a repeated import that failed too.
    if (!in.ok) {
        Warn(owner, path + "\n" + in.error);
        return;
    }
    // The table is the editing surface: keep what it shows (ticks included) when adding.
    pane.RebuildModelFromRows();
    bool append = false;
    // The question is asked only when control points already exist: Yes replaces them, No appends
    // after them, Cancel leaves everything as it was. Otherwise the points replace the model's.
    if (model.correctType == CorrectTypeControlPoint && !model.points.empty()) {
        const MbResult answer = ShowMessageBox(
            FormatText(Tr(txt::kPointsReplaceOrAppend), static_cast<int>(model.points.size())),
            Tr(txt::kPrompt), MbIcon::Question, MbButtons::YesNoCancel, owner);
        if (answer == MbResult::Cancel) return;
        append = answer == MbResult::No;
    }
    const bool saved = ApplyImportedPoints(model, in.points, append);
    // The pane is reloaded even when saving failed, so the table shows the points the model now
    // holds.
    pane.ReloadFromModel();
    pane.ClearSummary();
    pane.UpdateButtons();
    if (pane.hooks.refreshScaleText) pane.hooks.refreshScaleText();
    manager.Invalidate();
    if (!saved) {
        Warn(owner, FormatText(Tr(txt::kPointsGclNotWritten), model.gclPath.c_str()));
        return;
    }
    Tell(owner,
         FormatText(Tr(txt::kPointsImported), static_cast<int>(in.points.size()), path.c_str()));
}

void ExportControlPoints(CMapManage& manager, CCorrectDlg& pane, QWidget* owner) {
    if (pane.IsJobRunning() || !manager.IsImageLoaded()) return;
    CMapImageCorrect& model = manager.correction;
    // Only a control-point model is rebuilt from the rows; any other type ends in the
    // nothing-to-export prompt.
    if (model.correctType == CorrectTypeControlPoint) pane.RebuildModelFromRows();
    if (model.correctType != CorrectTypeControlPoint || model.points.empty()) {
        Tell(owner, Tr(txt::kPointsNoneToExport));
        return;
    }
    const std::string path = PointFileDialogs().saveFile(owner);
    if (path.empty()) return;
    std::string error;
    if (!ExportPointsFile(path, model.points, ReadSourceFrame(manager.imagePath), &error)) {
        Warn(owner, error);
        return;
    }
    Tell(owner,
         FormatText(Tr(txt::kPointsExported), static_cast<int>(model.points.size()), path.c_str()));
}

bool OfferEmbeddedControlPoints(CMapManage& manager, QWidget* owner) {
    CMapImageCorrect& model = manager.correction;
    const CLargeImage& image = manager.image;
    // The offer is made only for a loaded image with embedded points, no correction yet, a
    // correction file path whose file does not exist, and point entry not refused.
    if (!manager.IsImageLoaded() || image.embeddedGcpCount <= 0 ||
        model.correctType != CorrectTypeNone || model.gclPath.empty() ||
        PathExists(model.gclPath) || PointEntryRefusal(manager.imageType, model.correctType))
        return false;
    const MbResult answer =
        ShowMessageBox(FormatText(Tr(txt::kEmbeddedPointsFmt), image.embeddedGcpCount),
                       Tr(txt::kPrompt), MbIcon::Question, MbButtons::YesNo, owner);
    PointImport in;
    if (answer == MbResult::Yes) {
        in = EmbeddedControlPoints(manager.imagePath, image.width, image.height);
        if (!in.ok && in.geographicCrs &&
            ShowMessageBox(in.error + "\n" + Tr(txt::kAskContinue), Tr(txt::kPrompt),
                           MbIcon::Question, MbButtons::YesNo, owner) == MbResult::Yes)
            in = EmbeddedControlPoints(manager.imagePath, image.width, image.height, true);
        // A failure in degrees is not warned again, since the question before already showed its
        // reason.
        if (!in.ok && !in.geographicCrs) Warn(owner, in.error);
    }
    // Without a successful import the model is written as it stands, with no correction type, so
    // the file now exists and the offer is not made again.
    const bool saved = in.ok ? ApplyImportedPoints(model, in.points, false) : model.WriteGcl();
    if (!saved) Warn(owner, FormatText(Tr(txt::kCorrectionFileNotWritten), model.gclPath.c_str()));
    return in.ok;
}
