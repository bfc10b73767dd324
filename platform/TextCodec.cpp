/*
 * SystemCodePage is worked out once from the environment's LC_CTYPE locale, with ASCII names
 * replaced by UTF-8. ConvertCharset is the single iconv path that every other function wraps.
 * AnsiToUtf8 and Utf8ToAnsi return empty text on failure, while GdalFileName falls back to the raw
 * bytes.
 */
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
        // An empty name takes the locale from the environment variables without changing the
        // process's global locale.
        locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (loc != static_cast<locale_t>(0)) {
            const char* name = nl_langinfo_l(CODESET, loc);
            // ANSI_X3.4-1968 is glibc's name for ASCII, the codeset of the "C" locale.
            if (name && *name && strcasecmp(name, "ANSI_X3.4-1968") != 0 &&
                strcasecmp(name, "ASCII") != 0)
                cs = name;
            freelocale(loc);
        }
        return cs;
    }();
    return codePage;
}

bool ConvertCharset(const std::string& text, const std::string& from, const std::string& to,
                    std::string& out) {
    out.clear();
    if (text.empty()) return true;
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // The buffer allows four output bytes per input byte plus 16; for example, 10 bytes give 56. A
    // longer result makes iconv return -1, which is reported as failure.
    std::vector<char> buffer(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    bool ok = r != static_cast<size_t>(-1) && inLeft == 0;
    // The flush call writes any closing shift sequence of a stateful encoding.
    if (ok) ok = iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (ok) out.assign(buffer.data(), buffer.size() - outLeft);
    return ok;
}

bool IsValidInCharset(const std::string& text, const std::string& charset) {
    std::string unused;
    // The text is converted to UTF-8 only as a test, and the result is discarded.
    return ConvertCharset(text, charset, "UTF-8", unused);
}

std::string AnsiToUtf8(const std::string& text) {
    std::string out;
    ConvertCharset(text, SystemCodePage(), "UTF-8", out);
    return out;
}

std::string Utf8ToAnsi(const std::string& text) {
    std::string out;
    ConvertCharset(text, "UTF-8", SystemCodePage(), out);
    return out;
}

std::string GdalFileName(const std::string& path) {
    std::string utf8;
    // For example, a name in GB18030 on a UTF-8 system fails here and is passed through unchanged.
    if (ConvertCharset(path, SystemCodePage(), "UTF-8", utf8)) return utf8;
    return path;
}
