/*
 * Tests CMd5Digest against fixed digests, its case sensitivity and non-ASCII path bytes, and a
 * null input, which fails on a fresh object but reuses the last text once one has been given.
 */
#include <gtest/gtest.h>

#include "split/package/Md5Digest.h"

TEST(Md5Digest, KnownVectors) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"D:\\maps\\sheet.tif", nullptr},
    };
    for (const auto& c : cases) {
        CMd5Digest d;
        ASSERT_EQ(d.Compute(c.text), 1) << c.text;
        EXPECT_EQ(d.Result().size(), 32u);
        EXPECT_EQ(d.Result().find_first_not_of("0123456789abcdef"), std::string::npos);
        // The path case has no fixed digest; it only has to give 32 lowercase hex digits and no
        // error.
        if (c.digest) {
            EXPECT_EQ(d.Result(), c.digest) << c.text;
        }
        EXPECT_TRUE(d.error.empty());
    }
}

TEST(Md5Digest, CaseSensitiveAndChineseBytes) {
    CMd5Digest a, b, c;
    a.Compute("/data/Sheet.tif");
    b.Compute("/data/sheet.tif");
    EXPECT_NE(a.Result(), b.Result());
    // Multibyte UTF-8 path bytes must still be accepted and give a 32-digit digest.
    ASSERT_EQ(c.Compute("/数据/影像.tif"), 1);
    EXPECT_EQ(c.Result().size(), 32u);
}

TEST(Md5Digest, NoTextUsesPreviousInputOrFails) {
    CMd5Digest d;
    EXPECT_EQ(d.Compute(nullptr), 0);
    EXPECT_EQ(d.error, "Invalid data...");
    EXPECT_TRUE(d.Result().empty());
    ASSERT_EQ(d.Compute("abc"), 1);
    // After "abc", a null text digests the same text again, so the result matches "abc" alone
    // rather than "abc" fed twice.
    ASSERT_EQ(d.Compute(nullptr), 1);
    EXPECT_EQ(d.Result(), "900150983cd24fb0d6963f7d28e17f72") << "reuse gives one digest, not two";
    EXPECT_TRUE(d.error.empty());
}
