#pragma once
// Conversions between the system's 8-bit texts and Qt's strings.

#include <QString>
#include <string>

// A text in the system code page (a path, a name the user typed) as a QString.
QString QtFromAnsi(const std::string& text);
// A QString in the system code page; the empty text when it cannot be represented.
std::string AnsiFromQt(const QString& text);
// One of the program's own texts (UTF-8 literals, such as the text pairs).
inline QString QtFromUtf8(const char* text) { return QString::fromUtf8(text); }
