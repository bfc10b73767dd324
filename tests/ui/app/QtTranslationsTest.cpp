#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>

#include "app/Application.h"
#include "platform/Texts.h"

namespace {
QString OkButtonText() {
    QMessageBox box(QMessageBox::Warning, "Warning", "text", QMessageBox::Ok | QMessageBox::Cancel);
    return box.button(QMessageBox::Ok)->text().remove('&');
}
}  // namespace

// Qt's own texts (message-box buttons, the file dialog's labels) follow the interface: Chinese
// with the Chinese interface, English with --lang en.
TEST(QtTranslations, QtsOwnTextsFollowTheInterfaceLanguage) {
    const int32_t saved = g_language;
    struct Case {
        int32_t language;
        const char* ok;
        const char* cancel;
        bool fileNameTranslated;
    } cases[] = {{0, "确定", "取消", true}, {1, "OK", "Cancel", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        g_language = c.language;
        {
            CTessarilApp app;
            ASSERT_TRUE(app.InitInstance({"tessaril"}));
            EXPECT_EQ(OkButtonText(), QString::fromUtf8(c.ok));
            EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                      QString::fromUtf8(c.cancel));
            EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:") != "File &name:",
                      c.fileNameTranslated);
        }
        // The translations go with the application object.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    }
    g_language = saved;
}
