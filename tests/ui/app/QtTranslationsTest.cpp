#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

#include "app/Application.h"
#include "platform/TextTable.h"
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

// The question before continuing an export names its buttons as they are labelled in the
// interface's language: each button's label starts a line of the text that says what it does.
TEST(QtTranslations, TheContinueQuestionNamesItsButtonsAsLabelled) {
    const int32_t saved = g_language;
    for (int32_t language : {0, 1}) {
        SCOPED_TRACE(language);
        g_language = language;
        CTessarilApp app;
        ASSERT_TRUE(app.InitInstance({"tessaril"}));
        const QString question = QString::fromUtf8(Tr(txt::kSplitContinueQuestion));
        QMessageBox box(QMessageBox::Question, "q", question,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QStringList lines = question.split('\n');
        lines.removeFirst();
        ASSERT_EQ(lines.size(), 3);
        const QMessageBox::StandardButton order[] = {QMessageBox::Yes, QMessageBox::No,
                                                     QMessageBox::Cancel};
        for (int i = 0; i < 3; ++i) {
            // "是(&Y)" and "&Yes" are labelled 是 and Yes.
            QString label = box.button(order[i])->text();
            label.remove(QRegularExpression("\\(&.\\)")).remove('&');
            const QString named = lines[i].section("--->", 0, 0).trimmed();
            EXPECT_EQ(named.compare(label, Qt::CaseInsensitive), 0)
                << named.toStdString() << " / " << label.toStdString();
        }
    }
    g_language = saved;
}
