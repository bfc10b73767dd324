// tessaril: the desktop application.
#include <QApplication>
#include <clocale>

#include "app/Application.h"
#include "platform/Texts.h"

int main(int argc, char** argv) {
    InitLanguageFromStartup(argc, argv);
    QApplication qtApp(argc, argv);
    // Numbers in texts and files always use the decimal point, whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    CTessarilApp app;
    if (!app.InitInstance(QCoreApplication::arguments())) return 1;
    return qtApp.exec();
}
