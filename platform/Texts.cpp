/*
 * Defines the process-wide language and main-frame pointer, and picks the language at start-up:
 * the environment variable first, then command-line options, which override it and are removed
 * from argv.
 */
#include "platform/Texts.h"

#include <cstdlib>
#include <cstring>

int32_t g_language = 0;
CMainFrame* g_mainFrame = nullptr;

void InitLanguageFromStartup(int& argc, char** argv) {
    const char* env = std::getenv("TESSARIL_LANG");
    if (env && std::strcmp(env, "en") == 0) g_language = 1;
    if (env && std::strcmp(env, "zh") == 0) g_language = 0;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // A later option overrides an earlier one, and any value other than "en" selects Chinese.
        // A trailing "--lang" with no value is not removed and stays in argv.
        if (std::strcmp(a, "--lang") == 0 && i + 1 < argc) {
            g_language = std::strcmp(argv[i + 1], "en") == 0 ? 1 : 0;
            ++i;
            continue;
        }
        if (std::strncmp(a, "--lang=", 7) == 0) {
            g_language = std::strcmp(a + 7, "en") == 0 ? 1 : 0;
            continue;
        }
        // Compacts the kept arguments in place, with argv[0] always kept.
        argv[out++] = argv[i];
    }
    if (out < argc) argv[out] = nullptr;
    argc = out;
}
