/*
 * Runs the package preview command. There is one CPackagePreview per main window, found again by
 * its object name, and it holds at most one local package server. PreviewPackage asks for a
 * folder, has Serve start or reuse the server, and hands its address to the browser opener.
 */
#include "app/PackagePreview.h"

#include <QDesktopServices>
#include <QWidget>

#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/qt/Choosers.h"
#include "serve/LivePackage.h"
#include "serve/PackageServer.h"

CPackagePreview::CPackagePreview(QObject* parent) : QObject(parent) {
    setObjectName("packagePreview");
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

// Stops serving and waits for the serving threads before the window goes.
CPackagePreview::~CPackagePreview() = default;

std::string CPackagePreview::Url() const { return server_ ? server_->Url() : std::string(); }

std::string CPackagePreview::Serve(const std::string& folder, std::string* error) {
    // The same folder again keeps the running server, so the address and port stay as they were.
    if (server_ && server_->Folder() == folder) return server_->Url();
    if (!LooksLikePackage(folder)) {
        if (error) *error = FormatText(Tr(txt::kServeNoPackage), folder.c_str());
        return std::string();
    }
    // The old server goes before the new one binds, so a failed start leaves none and Url() empty.
    server_.reset();
    auto server = std::make_unique<PackageServer>(folder);
    std::string why;
    // Port 0 asks the system for a free port.
    if (!server->Bind("127.0.0.1", 0, &why) || !server->Start()) {
        if (error) *error = FormatText(Tr(txt::kServeCannotListen), "127.0.0.1", 0, why.c_str());
        return std::string();
    }
    server_ = std::move(server);
    return server_->Url();
}

CPackagePreview& PackagePreviewOf(QWidget* frame) {
    if (auto* p = frame->findChild<CPackagePreview*>("packagePreview", Qt::FindDirectChildrenOnly))
        return *p;
    auto* p = new CPackagePreview(frame);
    // Only this path sets chooseFolder; a preview built directly has none until a caller or test
    // sets it.
    p->chooseFolder = [frame](const std::string& title) { return ChooseFolder(frame, title); };
    return *p;
}

void PreviewPackage(QWidget* frame) {
    CPackagePreview& preview = PackagePreviewOf(frame);
    const std::string folder = preview.chooseFolder(Tr(txt::kServeChoosePackage));
    if (folder.empty()) return;
    std::string error;
    const std::string url = preview.Serve(folder, &error);
    if (url.empty()) {
        ShowMessageBox(error, Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, frame);
        return;
    }
    if (!preview.openUrl(QUrl(QString::fromStdString(url))))
        ShowMessageBox(FormatText(Tr(txt::kServeCannotOpenBrowser), url.c_str()), Tr(txt::kPrompt),
                       MbIcon::Information, MbButtons::Ok, frame);
}
