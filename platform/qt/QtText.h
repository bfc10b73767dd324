#pragma once
// Conversions between the system's 8-bit texts and Qt's strings.

#include <QString>
#include <string>

// A text in the system code page (a path, a name the user typed) as a QString.
QString QtFromAnsi(const std::string& text);
// A QString in the system code page; the empty text when it cannot be represented.
std::string AnsiFromQt(const QString& text);
