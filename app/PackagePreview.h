#pragma once
// File › 预览分割包: serves a chosen package folder on 127.0.0.1 for as long as the main
// window is open, and opens its page in the default browser.

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

class PackageServer;
class QWidget;

class CPackagePreview : public QObject {
    Q_OBJECT
public:
    explicit CPackagePreview(QObject* parent);
    ~CPackagePreview() override;

    // Serves the package in folder, in place of one served before (the same folder keeps its
    // server and address). The page's address, or empty with the reason.
    std::string Serve(const std::string& folder, std::string* error);
    // The address being served; empty when none.
    std::string Url() const;

    // Where the command asks for the folder and how it opens the page; a test may set others.
    std::function<std::string(const std::string& title)> chooseFolder;
    std::function<bool(const QUrl& url)> openUrl;

private:
    std::unique_ptr<PackageServer> server_;
};

// The preview of the window `frame`, made on first use; it ends with the window.
CPackagePreview& PackagePreviewOf(QWidget* frame);

// The command: asks for the folder, serves it and opens the page; says why when it cannot.
void PreviewPackage(QWidget* frame);
