// The view's two export commands: the split export dialog and the GCP file on its own.
#include "app/MainFrame.h"
#include "app/Tessaril3View.h"
#include "mapview/MapManage.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "split/ui/FileExportDlg.h"

void CTessaril3View::OnFileExport() {
    CFileExportDlg dlg(manager_.image, manager_.correction, &frame_);
    dlg.exec();
}

void CTessaril3View::OnExportGcp() {
    const std::string folder =
        chooseFolder ? chooseFolder(Tr(txt::kChooseSaveFolder)) : std::string();
    if (folder.empty()) return;
    CLargeImage& image = manager_.image;
    image.outputFolder = folder;
    image.tileWidth = image.tileHeight = 256;
    if (image.WriteGcpFile(folder) == 1) {
        ShowMessageBox(FormatText(Tr(txt::kGcpExported), folder.c_str()), Tr(txt::kPrompt),
                       MbIcon::Information, MbButtons::Ok, this);
    } else {
        // Nothing was written: say so rather than leave the user believing it was.
        std::string name = FileNameOf(image.filePath);
        if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
        ShowMessageBox(
            FormatText(Tr(txt::kSplitGcpFailed), JoinPath(folder, name + ".GCP").c_str()),
            Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, this);
    }
}
