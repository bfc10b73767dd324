// Window tests: one QApplication for the whole run, on Qt's offscreen platform unless the
// environment chooses another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QtGlobal>
#include <clocale>

namespace {
// The offscreen platform reports window-manager hints it cannot pass on; that is not news.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains("propagateSizeHints")) return;
    qt_message_output(type, context, text);
}
}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(QuietHandler);
    testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Settings written by the tests stay apart from a user's own.
    QCoreApplication::setOrganizationName("tessaril-tests");
    QCoreApplication::setApplicationName("tessaril-ui-tests");
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
