#pragma once
#include <string>

// Character set of 8-bit texts (paths, names) on this system: the locale's, or UTF-8 where
// the locale is plain ASCII ("C"), since file names on Linux are UTF-8 in practice.
const std::string& SystemCodePage();

// Converts text in the system code page to UTF-8; the empty text when it cannot be converted.
std::string AnsiToUtf8(const std::string& text);
// Converts UTF-8 to the system code page; the empty text when it cannot be converted.
std::string Utf8ToAnsi(const std::string& text);

// Converts GB18030 (which includes GBK and GB2312, the text files of Chinese Windows) to
// UTF-8; the empty text when it cannot be converted.
std::string Gb18030ToUtf8(const std::string& text);
// True when text is well-formed UTF-8.
bool IsValidUtf8(const std::string& text);
