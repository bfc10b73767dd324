// tessaril: the desktop application.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>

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
    if (!app.InitInstance(QCoreApplication::arguments())) return 1;
    return qtApp.exec();
}
