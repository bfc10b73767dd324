#include "platform/qt/QtText.h"

#include "platform/TextCodec.h"

QString QtFromAnsi(const std::string& text) {
    if (text.empty()) return QString();
    const std::string utf8 = AnsiToUtf8(text);
    // Bytes that are not text of the code page are still shown rather than dropped.
    return QString::fromUtf8(utf8.empty() ? text : utf8);
}

std::string AnsiFromQt(const QString& text) {
    if (text.isEmpty()) return std::string();
    return Utf8ToAnsi(text.toUtf8().toStdString());
}
