#pragma once
// Process-wide values and the two-language rule for run-time texts.

#include <cstdint>
#include <string>

class CMainFrame;

// 0: Chinese forms of the run-time texts; 1: English forms. Set once at start-up.
extern int32_t g_language;
// The main frame; set by its constructor, never cleared. Null in headless runs.
extern CMainFrame* g_mainFrame;

struct TextPair {
    const char* zh;
    const char* en;
};

// The form of the current language, chosen when the text is shown.
inline const char* Tr(const TextPair& t) { return g_language != 0 ? t.en : t.zh; }

// Sets g_language from "--lang en" / "--lang=en" in argv or TESSARIL_LANG=en in the environment.
// Removes the recognised arguments from argv.
void InitLanguageFromStartup(int& argc, char** argv);
