#include <string.h>

#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

std::string Encode(const std::string &in, size_t cbOut, int fStop = 0)
{
    std::vector<char> out(cbOut + 1, 'X');
    EXPECT_EQ(ORVAEncodingBase64Encode(in.data(), in.size(), out.data(), cbOut, fStop), 1);
    EXPECT_EQ(out[cbOut], 'X') << "wrote past the output size";
    return std::string(out.data(), strnlen(out.data(), cbOut));
}

struct Decoded {
    int result;
    std::string bytes;
};

Decoded Decode(const std::string &text, size_t cap)
{
    std::vector<char> out(cap + 1, '\x7f');
    size_t cb = cap;
    int result = ORVAEncodingBase64Decode(text.data(), text.size(), out.data(), &cb);
    EXPECT_LE(cb, cap);
    EXPECT_EQ(out[cap], '\x7f') << "wrote past the capacity";
    return {result, std::string(out.data(), cb)};
}

std::string Bytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) {
        s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 3)) & 0xFF);
    }
    return s;
}

}  // namespace

// What coreutils' base64 prints is the reference for every length class.
TEST(Base64, EncodeMatchesCoreutils)
{
    const std::vector<std::string> inputs = {
        "", "f", "fo", "foo", std::string(57, 'a'), std::string("\0\0\0", 3), std::string("\xff\xfe", 2),
        Bytes(1, 1), Bytes(2, 2), Bytes(3, 3), Bytes(4, 4), Bytes(57, 5), Bytes(58, 6), Bytes(256, 7), Bytes(2301, 8),
    };
    for (const std::string &in : inputs) {
        WriteFile("/tmp/b64.in", in);
        std::string expected;
        ASSERT_EQ(RunProgram({"/usr/bin/base64", "-w", "0", "/tmp/b64.in"}, &expected), 0);
        EXPECT_EQ(Encode(in, 4 * ((in.size() + 2) / 3) + 1), expected) << "length " << in.size();
        EXPECT_STREQ(SzBase64EncodeOneLine(in.data(), in.size()), expected.c_str()) << "length " << in.size();
        // The decoder takes back what base64 wrote.
        Decoded d = Decode(expected, in.size());
        EXPECT_EQ(d.result, 1) << "length " << in.size();
        EXPECT_EQ(d.bytes, in) << "length " << in.size();
    }
    // 57 bytes fill exactly one default-width line.
    WriteFile("/tmp/b64.in", std::string(57, 'a'));
    std::string line;
    ASSERT_EQ(RunProgram({"/usr/bin/base64", "/tmp/b64.in"}, &line), 0);
    EXPECT_EQ(Encode(std::string(57, 'a'), 77) + "\n", line);
}

TEST(Base64, EncodeGroupsAndRoom)
{
    EXPECT_EQ(Encode("abc", 5), "YWJj");
    EXPECT_EQ(Encode("abcd", 9), "YWJjZA==");
    EXPECT_EQ(Encode("", 1), "");
    // The output cuts at a group boundary, and without room for the
    // terminator four characters fill it exactly.
    EXPECT_EQ(Encode("abcdef", 7), "YWJj");
    EXPECT_EQ(Encode("abc", 4), "YWJj");
    EXPECT_EQ(Encode("abc", 3), "");
    // Stopping at NUL looks only at a group's first byte.
    EXPECT_EQ(Encode(std::string("ab\0cd\0", 6), 9, 1), "YWIAY2QA");
    EXPECT_EQ(Encode(std::string("abc\0de", 6), 9, 1), "YWJj");

    char out[8] = "XXXXXXX";
    EXPECT_EQ(ORVAEncodingBase64Encode(nullptr, 1, out, sizeof(out), 0), 0);
    EXPECT_STREQ(out, "XXXXXXX");
    EXPECT_EQ(ORVAEncodingBase64Encode("a", 1, nullptr, 8, 0), 0);
}

TEST(Base64, DecodeCases)
{
    struct Case {
        const char *szText;
        size_t cap;
        int result;
        std::string bytes;
    } const cases[] = {
        {"YWJj", 3, 1, "abc"},
        {"YWJj", 2, 0, "ab"},
        {"YWI=", 8, 1, "ab"},
        {"YWI", 8, 0, "ab"},
        {"YQ==", 8, 1, "a"},
        {"YQ", 8, 0, "a"},
        {"Y", 8, 0, ""},
        {"", 8, 1, ""},
        {"YQ==YWJj", 8, 0, "a"},     // padding before the last group
        {"YW=jYWJj", 8, 0, "a"},
        {"YWI=YWJj", 8, 0, "ab"},
        {"YQ=A", 8, 0, "a"},         // "=" then a character
        {"YWJjZA==", 8, 1, "abcd"},
        {"YWJjZA==", 4, 1, "abcd"},
        {"YWJjZA==", 3, 0, "abc"},
        {"YW Jj", 8, 0, "a"},        // no white space
        {"YWJj\n", 8, 0, "abc"},
        {"YW*j", 8, 0, "a"},
        {"AP8A", 3, 1, std::string("\0\xff\0", 3)},
    };
    for (const Case &c : cases) {
        Decoded d = Decode(c.szText, c.cap);
        EXPECT_EQ(d.result, c.result) << c.szText << " cap " << c.cap;
        EXPECT_EQ(d.bytes, c.bytes) << c.szText << " cap " << c.cap;
    }
}

TEST(Base64, DecodeNullTouchesNothing)
{
    char out[4] = "abc";
    size_t cb = 3;
    EXPECT_EQ(ORVAEncodingBase64Decode(nullptr, 4, out, &cb), 0);
    EXPECT_EQ(ORVAEncodingBase64Decode("YWJj", 4, nullptr, &cb), 0);
    EXPECT_EQ(ORVAEncodingBase64Decode("YWJj", 4, out, nullptr), 0);
    EXPECT_EQ(cb, 3u);
    EXPECT_STREQ(out, "abc");
}

TEST(Base64, OneLineStrAndTheTerminator)
{
    // Two letters with their terminator: three bytes, no padding.
    EXPECT_STREQ(SzBase64EncodeOneLineStr("ab", 3), "YWIA");
    // Three letters: the terminator starts a group and stops it.
    EXPECT_STREQ(SzBase64EncodeOneLineStr("abc", 4), "YWJj");
    EXPECT_STREQ(SzBase64EncodeOneLine("abc", 4), "YWJjAA==");
    EXPECT_EQ(SzBase64EncodeOneLine(nullptr, 1), nullptr);
    EXPECT_EQ(SzBase64EncodeOneLineStr(nullptr, 1), nullptr);
}

TEST(Base64, SharedBufferLimit)
{
    std::string in = Bytes(2400, 9);
    const char *sz = SzBase64EncodeOneLine(in.data(), 2301);
    ASSERT_NE(sz, nullptr);
    EXPECT_EQ(strlen(sz), 3068u);
    std::string full(sz);
    // Beyond 2301 bytes the text is cut at that group boundary.
    const char *szLong = SzBase64EncodeOneLine(in.data(), in.size());
    EXPECT_EQ(szLong, sz);  // the same shared buffer
    EXPECT_EQ(std::string(szLong), full);
    // A shorter text leaves nothing of the longer one behind.
    EXPECT_STREQ(SzBase64EncodeOneLine("a", 1), "YQ==");
    EXPECT_EQ(sz[4], '\0');
    EXPECT_EQ(sz[3067], '\0');
}
