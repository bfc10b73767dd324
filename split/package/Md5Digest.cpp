/*
 * Computes the MD5 digest of a text, or of the stored input when given null, through OpenSSL's EVP
 * interface, and keeps it as lower-case hexadecimal in both hexText and digest.
 */
#include "split/package/Md5Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

int32_t CMd5Digest::Compute(const char* text) {
    error.clear();
    if (text != nullptr) {
        input = text;
    } else if (input.empty()) {
        error = "Invalid data...";
        return 0;
    }
    // The unique_ptr frees the context on every return below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx) {
        error = "Error acquiring context";
        return 0;
    }
    if (EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
        error = "Error creating hash";
        return 0;
    }
    if (EVP_DigestUpdate(ctx.get(), input.data(), input.size()) != 1) {
        error = "Error hashing data";
        return 0;
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // MD5 always yields 16 bytes, so any other length counts as a failure.
    if (EVP_DigestFinal_ex(ctx.get(), value, &length) != 1 || length != 16) {
        error = "Error getting hash param";
        return 0;
    }
    // A second call on the same object gives the new digest, not the old one with the new
    // digits appended.
    hexText.clear();
    char two[3];
    for (unsigned i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof two, "%02x", value[i]);
        hexText += two;
    }
    // On any failure above, hexText and digest keep the previous result.
    digest = hexText;
    return 1;
}
