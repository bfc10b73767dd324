#include "app/Application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/MainFrame.h"
#include "platform/MessageBox.h"
#include "platform/Texts.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtText.h"

CTessarilApp::CTessarilApp() = default;

CTessarilApp::~CTessarilApp() {
    frame_.reset();
    if (qtTranslator_) QCoreApplication::removeTranslator(qtTranslator_.get());
    if (GetMessageBoxService() == messageBoxes_.get()) SetMessageBoxService(nullptr);
}

bool CTessarilApp::InstallQtTranslations() {
    if (qtTranslator_) return true;
    if (g_language != 0) return true;  // Qt's own texts are English
    // Debian's qt6-translations-l10n puts Qt's translations where QLibraryInfo says.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    qtTranslator_ = std::move(translator);
    return true;
}

bool CTessarilApp::InitInstance(const QStringList& arguments,
                                const std::vector<std::string>& rawArguments) {
    // Common controls, the framework, sockets and OLE need no set-up here: those steps
    // succeed. Message boxes from any thread go through Qt from now on.
    messageBoxes_ = std::make_unique<CQtMessageBoxService>();
    SetMessageBoxService(messageBoxes_.get());
    // Without the translations Qt's texts stay English; the program runs all the same.
    if (!InstallQtTranslations())
        std::fprintf(stderr, "tessaril: Qt's Chinese translations (qtbase_zh_CN) not found in %s\n",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath).toLocal8Bit().constData());

    // The framework's own window state lives under the per-user settings key.
    QCoreApplication::setOrganizationName(QString::fromUtf8(kSettingsKey));
    QCoreApplication::setApplicationName(kApplicationName);

    // The command line: at most one image to open once the window is up.
    QString image;
    std::string rawImage;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.startsWith('-') || !image.isEmpty()) {
            std::fprintf(
                stderr,
                "tessaril: unexpected argument: %s\nusage: tessaril [--lang en|zh] [IMAGE]\n",
                a.toLocal8Bit().constData());
            return false;
        }
        image = a;
        // The bytes as given: a file name that is not text of the locale's character set
        // (copied from a system with another code page) is still the file's name.
        if (rawArguments.size() == static_cast<size_t>(arguments.size()))
            rawImage = rawArguments[i];
    }

    frame_ = std::make_unique<CMainFrame>();
    frame_->RestoreWindowState();
    frame_->show();
    frame_->repaint();
    frame_->setWindowTitle("Tessaril 3.0");

    if (!image.isEmpty()) {
        // A full path, as the file dialog gives: the compute job writes the turned image
        // into the image's folder, which a bare file name would not name.
        std::string path;
        if (rawImage.empty()) {
            path = AnsiFromQt(QFileInfo(image).absoluteFilePath());
        } else {
            std::error_code ec;
            const std::filesystem::path full = std::filesystem::absolute(rawImage, ec);
            path = ec ? rawImage : full.string();
        }
        if (!frame_->OpenImage(path))
            std::fprintf(stderr, "tessaril: cannot open image: %s\n", path.c_str());
    }
    return true;
}
