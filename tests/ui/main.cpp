// Window tests: one QApplication for the whole run, on Qt's offscreen platform unless the
// environment chooses another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QtGlobal>
#include <clocale>
#include <cstdlib>
#include <filesystem>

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
    // Copies the view keeps in the user's cache folder go to a folder of the run's own.
    char cacheTemplate[] = "/tmp/tessaril-ui-cache-XXXXXX";
    const char* cache = ::mkdtemp(cacheTemplate);
    if (cache != nullptr) ::setenv("XDG_CACHE_HOME", cache, 1);
    QApplication app(argc, argv);
    // Settings written by the tests stay apart from a user's own.
    QCoreApplication::setOrganizationName("tessaril-tests");
    QCoreApplication::setApplicationName("tessaril-ui-tests");
    // Each run keeps its settings in a folder of its own: runs side by side (ctest -j) do not
    // see each other's.
    if (cache != nullptr)
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromLocal8Bit(cache) + "/settings");
    std::setlocale(LC_NUMERIC, "C");
    const int result = RUN_ALL_TESTS();
    if (cache != nullptr) std::filesystem::remove_all(cache);
    return result;
}
