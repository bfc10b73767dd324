#pragma once
// Restores the process-wide language when a test scope ends, however it ends (a failed
// ASSERT returns early): a test that leaves English behind changes the texts of later ones.
#include <cstdint>

#include "platform/Texts.h"

struct ProcessLanguageGuard {
    int32_t saved = g_language;
    ~ProcessLanguageGuard() { g_language = saved; }
};
