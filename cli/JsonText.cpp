/*
 * Appends JSON to one string: every value method first calls Key, which writes the separating
 * comma and the quoted key, and first_ tracks whether the current object or array is still empty.
 * Begin and End calls are not checked for pairing, so callers must close what they open.
 */
#include "cli/JsonText.h"

#include <cmath>
#include <cstdio>

namespace {
// Length of the valid UTF-8 sequence at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
    // The lead byte's high bits give the length, e.g. 0xC3 (110xxxxx) gives 2; each following byte
    // must match 10xxxxxx, and a sequence running past the end gives 0.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}
}  // namespace

std::string JsonQuoted(const std::string& value) {
    std::string out = "\"";
    for (size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            const size_t n = Utf8Length(value, i);
            if (n == 0) {
                out += "\xEF\xBF\xBD";
                // Only the one bad byte is replaced, so a valid sequence right after it is kept.
                ++i;
                continue;
            }
            out.append(value, i, n);
            i += n;
            continue;
        }
        ++i;
    }
    return out + "\"";
}

void JsonText::Key(const char* key) {
    if (!first_) text_ += ",";
    first_ = false;
    // A null key writes a bare value, as array elements and the top level need.
    if (key != nullptr) text_ += JsonQuoted(key) + ":";
}

JsonText& JsonText::BeginObject(const char* key) {
    Key(key);
    text_ += "{";
    first_ = true;
    return *this;
}
JsonText& JsonText::EndObject() {
    text_ += "}";
    first_ = false;
    return *this;
}
JsonText& JsonText::BeginArray(const char* key) {
    Key(key);
    text_ += "[";
    first_ = true;
    return *this;
}
JsonText& JsonText::EndArray() {
    text_ += "]";
    first_ = false;
    return *this;
}
JsonText& JsonText::String(const char* key, const std::string& value) {
    Key(key);
    text_ += JsonQuoted(value);
    return *this;
}
JsonText& JsonText::Number(const char* key, double value) {
    Key(key);
    if (!std::isfinite(value)) {
        text_ += "null";
        return *this;
    }
    char buf[40];
    // %.17g prints enough digits to read back the same double, e.g. 0.1 as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    text_ += buf;
    return *this;
}
JsonText& JsonText::Integer(const char* key, long long value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}
JsonText& JsonText::Bool(const char* key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}
JsonText& JsonText::Null(const char* key) {
    Key(key);
    text_ += "null";
    return *this;
}
