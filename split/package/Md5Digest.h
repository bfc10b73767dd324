#pragma once
// MD5 (RFC 1321) of a text's bytes as 32 lower-case hexadecimal digits.

#include <cstdint>
#include <string>

class CMd5Digest {
public:
    // Digests text, or the previous input when text is null. 1 on success, 0 on failure
    // (the reason is left in error).
    int32_t Compute(const char* text);
    int32_t Compute(const std::string& text) { return Compute(text.c_str()); }
    const std::string& Result() const { return hexText; }

    std::string input;
    std::string digest;
    std::string hexText;
    std::string error;
};
