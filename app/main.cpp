// tessaril: the desktop application.
#include <QApplication>
#include <clocale>
#include <string>
#include <vector>

#include "app/Application.h"
#include "platform/Texts.h"

int main(int argc, char** argv) {
    InitLanguageFromStartup(argc, argv);
    QApplication qtApp(argc, argv);
    // Numbers in texts and files always use the decimal point, whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    CTessarilApp app;
    // Qt has taken its own options out of argv by now, so both lists hold the same arguments.
    const std::vector<std::string> rawArguments(argv, argv + argc);
    if (!app.InitInstance(QCoreApplication::arguments(), rawArguments)) return 1;
    return qtApp.exec();
}
