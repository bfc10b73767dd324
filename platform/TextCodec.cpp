#include "platform/TextCodec.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <vector>

const std::string& SystemCodePage() {
    static const std::string codePage = [] {
        std::string cs = "UTF-8";
        locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (loc != static_cast<locale_t>(0)) {
            const char* name = nl_langinfo_l(CODESET, loc);
            if (name && *name && strcasecmp(name, "ANSI_X3.4-1968") != 0 &&
                strcasecmp(name, "ASCII") != 0)
                cs = name;
            freelocale(loc);
        }
        return cs;
    }();
    return codePage;
}

static std::string Convert(const std::string& text, const char* from, const char* to) {
    if (text.empty()) return std::string();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    std::vector<char> out(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    bool ok = r != static_cast<size_t>(-1) && inLeft == 0;
    if (ok) ok = iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::string();
    return std::string(out.data(), out.size() - outLeft);
}

std::string AnsiToUtf8(const std::string& text) {
    return Convert(text, SystemCodePage().c_str(), "UTF-8");
}

std::string Utf8ToAnsi(const std::string& text) {
    return Convert(text, "UTF-8", SystemCodePage().c_str());
}

std::string Gb18030ToUtf8(const std::string& text) { return Convert(text, "GB18030", "UTF-8"); }

bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Continuation bytes that follow the lead byte (-1: not a lead byte).
        const int n = c < 0x80                ? 0
                      : c >= 0xC2 && c < 0xE0 ? 1
                      : c >= 0xE0 && c < 0xF0 ? 2
                      : c >= 0xF0 && c < 0xF5 ? 3
                                              : -1;
        if (n < 0 || i + n >= text.size()) return false;
        for (int k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}
