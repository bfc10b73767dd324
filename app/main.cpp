// tessaril: the desktop application.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Application.h"
#include "platform/TextTable.h"
#include "platform/Texts.h"

namespace {

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// True when neither the environment nor Qt's own -platform option gives Qt somewhere to
// draw: Qt would then abort with a message about plugins that does not say what is missing.
bool NoDisplayAvailable(int argc, char** argv) {
    if (EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") ||
        EnvironmentSet("QT_QPA_PLATFORM"))
        return false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return false;
    }
    return true;
}

QtMessageHandler g_previousHandler = nullptr;

// While the QApplication starts: a display that is named but cannot be reached (a stale
// DISPLAY, a stopped X server) ends the process with the hint and status 1, not an abort.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (g_previousHandler != nullptr) {
            g_previousHandler(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
        }
        return;
    }
    std::fprintf(stderr, "%s\n%s\n", qUtf8Printable(message), Tr(txt::kDisplayUnreachable));
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    InitLanguageFromStartup(argc, argv);
    // Answered before Qt starts, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tessaril %s\n", TESSARIL_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: tessaril [--lang en|zh] [IMAGE]\n"
                "       tessaril --version\n"
                "  the desktop application; IMAGE (.bmp, .jpg, .tif or .img) is opened at start\n"
                "  it needs a display; without one: xvfb-run -a tessaril [IMAGE]\n");
            return 0;
        }
    }
    if (NoDisplayAvailable(argc, argv)) {
        std::fprintf(stderr, "%s\n", Tr(txt::kNoDisplay));
        return 1;
    }
    g_previousHandler = qInstallMessageHandler(StartupMessageHandler);
    QApplication qtApp(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    // Numbers in texts and files always use the decimal point, whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    CTessarilApp app;
    // Qt has taken its own options out of argv by now, so both lists hold the same arguments.
    const std::vector<std::string> rawArguments(argv, argv + argc);
    if (!app.InitInstance(QCoreApplication::arguments(), rawArguments)) return 1;
    return qtApp.exec();
}
