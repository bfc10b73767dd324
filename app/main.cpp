// tessaril: the desktop application.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Application.h"
#include "platform/Texts.h"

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
                "  the desktop application; IMAGE (.bmp, .jpg, .tif or .img) is opened at start\n");
            return 0;
        }
    }
    QApplication qtApp(argc, argv);
    // Numbers in texts and files always use the decimal point, whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    CTessarilApp app;
    // Qt has taken its own options out of argv by now, so both lists hold the same arguments.
    const std::vector<std::string> rawArguments(argv, argv + argc);
    if (!app.InitInstance(QCoreApplication::arguments(), rawArguments)) return 1;
    return qtApp.exec();
}
