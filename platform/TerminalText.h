#pragma once
// Text from files (point names, paths) made safe to print on a terminal.

#include <string>

// Control characters (C0, DEL and the C1 range in UTF-8), backslash and the double quote
// written as escapes ("\x1b", "\\", "\""), so that a name cannot move the cursor, change
// colours or the window title, or end its quotes early. Other bytes pass unchanged.
std::string EscapeForTerminal(const std::string& text);
