#pragma once
// Start-up of the desktop application: the steps between process start and the first idle
// moment of the main window.

#include <QString>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CQtMessageBoxService;
class QTranslator;

class CTessarilApp {
public:
    CTessarilApp();
    ~CTessarilApp();

    // Runs start-up with the command line left after Qt's and the language options:
    // "[IMAGE]". False when start-up failed and the process should end. rawArguments, when
    // given, are the same arguments as the bytes the process received: the image's name is
    // taken from there, so that a name not valid in the locale's character set still opens.
    bool InitInstance(const QStringList& arguments,
                      const std::vector<std::string>& rawArguments = {});

    CMainFrame* MainFrame() const { return frame_.get(); }
    // Qt's own texts (file dialogs, message-box buttons) in the interface's language: with
    // the Chinese interface, Qt's Chinese translations are installed for the process. True
    // when Qt's texts are in the interface's language afterwards (always for English).
    bool InstallQtTranslations();

    static constexpr const char* kSettingsKey = "应用程序向导生成的本地应用程序";
    static constexpr const char* kApplicationName = "Tessaril";

private:
    std::unique_ptr<CQtMessageBoxService> messageBoxes_;
    std::unique_ptr<QTranslator> qtTranslator_;
    std::unique_ptr<CMainFrame> frame_;
};
