#pragma once
// A small writer of JSON text for the commands' --json output: objects and arrays written in
// order, strings escaped, numbers in full precision (null where they are not finite).

#include <string>

class JsonText {
public:
    JsonText& BeginObject(const char* key = nullptr);
    JsonText& EndObject();
    JsonText& BeginArray(const char* key = nullptr);
    JsonText& EndArray();
    JsonText& String(const char* key, const std::string& value);
    JsonText& Number(const char* key, double value);
    JsonText& Integer(const char* key, long long value);
    JsonText& Bool(const char* key, bool value);
    JsonText& Null(const char* key);
    // The text so far, with a final line end once everything is closed.
    std::string Text() const { return text_ + "\n"; }

private:
    void Key(const char* key);
    std::string text_;
    bool first_ = true;
};

// value as a JSON string literal: quotes, backslashes and control characters escaped, bytes
// that are not UTF-8 replaced by U+FFFD.
std::string JsonQuoted(const std::string& value);
