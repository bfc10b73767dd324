// The control-point pane's keeping of the correction file: saved after every change, and
// written anew or deleted when the points are cleared. A failure is told with its reason.
#include <cerrno>
#include <cstring>

#include "georef/ui/CorrectDlg.h"
#include "mapview/MapManage.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"

namespace {
std::string WithSystemReason(const std::string& sentence, const std::string& reason) {
    return sentence + (g_language == 0 ? "：" : ": ") + reason;
}
}  // namespace

bool CCorrectDlg::SaveCorrectionFile() {
    CMapImageCorrect& model = manager_.correction;
    if (model.gclPath.empty() || model.WriteGcl()) return true;
    ShowMessageBox(FormatText(Tr(txt::kCorrectionFileNotSaved), model.gclPath.c_str(),
                              model.lastWriteError.c_str()),
                   Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok,
                   static_cast<QWidget*>(this));
    return false;
}

void CCorrectDlg::ClearCorrectionFile() {
    CMapImageCorrect& model = manager_.correction;
    // An image that carries georeferencing of its own (a GeoTIFF, a world file) would take
    // it again on reopening without a file: the file keeps the cleared state instead.
    const bool ownAgain = !IsImgImage() && manager_.image.ownGeoTransform;
    if (ownAgain) {
        model.correctType = CorrectTypeNone;
        if (!model.WriteGcl())
            ShowMessageBox(
                WithSystemReason(
                    FormatText(Tr(txt::kCorrectionFileNotWritten), model.gclPath.c_str()),
                    model.lastWriteError),
                Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, static_cast<QWidget*>(this));
    }
    // A missing file is no error; one that stays would bring its points back on reopening.
    errno = 0;
    if (!ownAgain && !model.gclPath.empty() && PathExists(model.gclPath) &&
        !DeleteFilePath(model.gclPath)) {
        const std::string reason = std::strerror(errno != 0 ? errno : EIO);
        ShowMessageBox(
            FormatText(Tr(txt::kCorrectionFileNotDeleted), model.gclPath.c_str(), reason.c_str()),
            Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, static_cast<QWidget*>(this));
    }
    model.gclCharset.clear();  // the next file is a new one, in the system code page
}
