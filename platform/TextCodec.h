#pragma once
#include <string>

// Character set of 8-bit texts (paths, names) on this system: the locale's, or UTF-8 where
// the locale is plain ASCII ("C"), since file names on Linux are UTF-8 in practice.
const std::string& SystemCodePage();

// The character set of texts written on a Chinese Windows system (a superset of GBK).
constexpr const char* kChineseWindowsCharset = "GB18030";

// Converts text in the system code page to UTF-8; the empty text when it cannot be converted.
std::string AnsiToUtf8(const std::string& text);
// Converts UTF-8 to the system code page; the empty text when it cannot be converted.
std::string Utf8ToAnsi(const std::string& text);

// Converts text from one character set to another (iconv names). False, with `out` left
// empty, when the text is not valid in `from` or cannot be written in `to`; the empty text
// converts to the empty text.
bool ConvertCharset(const std::string& text, const std::string& from, const std::string& to,
                    std::string& out);
// True when every byte of text belongs to a valid character of the character set.
bool IsValidInCharset(const std::string& text, const std::string& charset);

// The name to hand to GDAL for a path in the system code page: its UTF-8 form, or the bytes
// as they are when the path is not valid in the code page (a name copied from a system with
// another code page), since the file system takes the bytes as they are.
std::string GdalFileName(const std::string& path);
