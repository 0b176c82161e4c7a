// Device token: the MD5 digest text and the token built from the serial
// number, checked against coreutils md5sum.
#include <ctype.h>

#include <string>

#include <gtest/gtest.h>

#include "orva/base.h"
#include "orva/notify.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

std::string Md5(const std::string &text)
{
    // 32 hex digits and the ending zero.
    char szOut[33];
    EXPECT_EQ(0, GetMd5String(text.c_str(), szOut, sizeof(szOut)));
    return szOut;
}

// The token by the documented method, computed by a shell pipeline over
// md5sum (the seed goes through a file, never through a command line).
std::string GoldenToken(const std::string &seed)
{
    WriteFile("/tmp/seed", seed);
    // The first hex digit of the seed's MD5 plus one gives the number of rounds, 1 to 16: a "d"
    // means 14. The text starts as the seed's first 32 characters, and each round replaces it by
    // the MD5 of the text followed by the text's own MD5.
    const char *script =
        "m() { printf %s \"$1\" | md5sum | cut -c1-32; }\n"
        "s=$(cat /tmp/seed)\n"
        "d=$(printf %s \"$s\" | md5sum | cut -c1)\n"
        "n=$((0x$d + 1))\n"
        "c=$(printf %s \"$s\" | cut -c1-32)\n"
        "i=0\n"
        "while [ $i -lt $n ]; do h=$(m \"$c\"); c=$(m \"$c$h\"); i=$((i + 1)); done\n"
        "printf %s \"$c\"\n";
    std::string out;
    EXPECT_EQ(0, RunProgram({"/bin/sh", "-c", script}, &out));
    return out;
}

// Capital hex digits do not pass, as md5sum prints small ones. The cast keeps isdigit defined for
// negative char values.
bool IsToken(const std::string &s)
{
    if (s.size() != 32) {
        return false;
    }
    for (char c : s) {
        if (!isdigit(static_cast<unsigned char>(c)) && !(c >= 'a' && c <= 'f')) {
            return false;
        }
    }
    return true;
}

TEST(Md5String, RfcVectors)
{
    // The lengths matter too: 62 characters leave no room for the padding in the first 64-byte
    // block, and 80 go beyond it.
    const struct {
        const char *text;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.digest, Md5(c.text)) << c.text;
    }
}

TEST(Md5String, NullTextAndShortBuffer)
{
    size_t m = SyslogMark();
    // Seven digits and the ending zero fit. The digest is cut and the call still returns 0, so a
    // caller that needs it whole must pass at least 33 bytes.
    char szOut[8];
    EXPECT_EQ(-1, GetMd5String(nullptr, szOut, sizeof(szOut)));
    EXPECT_TRUE(SyslogHas(m, "vkrtoken_get_md5_string (<digits>) Invalid input."));
    EXPECT_EQ(0, GetMd5String("abc", szOut, sizeof(szOut)));
    EXPECT_STREQ("9001509", szOut);
}

TEST(VkrToken, MatchesTheMethodComputedByMd5sum)
{
    // The last seed is 40 characters: all of it counts for the rounds, its
    // first 32 for the text.
    for (const char *seed : {"Q123456789", "ABCD-0001", "0123456789abcdefghijklmnopqrstuvwxyzABCD"}) {
        char szToken[33];
        ASSERT_EQ(0, ORVAVkrtokenGenerateToken(seed, szToken, sizeof(szToken)));
        // The expected token is worked out by the shell over md5sum, so a mistake in the library's
        // own MD5 cannot hide on both sides.
        EXPECT_EQ(GoldenToken(seed), szToken) << seed;
        EXPECT_TRUE(IsToken(szToken));
    }
}

TEST(VkrToken, NullSeed)
{
    size_t m = SyslogMark();
    char szToken[33];
    EXPECT_EQ(-1, ORVAVkrtokenGenerateToken(nullptr, szToken, sizeof(szToken)));
    EXPECT_TRUE(SyslogHas(m, "Parameter error"));
}

TEST(VkrToken, CustomSerialWinsWhenSet)
{
    // 30 characters, which fit the 32-byte buffer below whole. The line break at the end is not
    // part of the serial, neither in the returned text nor in the token's seed.
    KernelFile("orva_custom_serial", "CUSTOM-SERIAL-0000000000000042\n");
    KernelFile("orva_serial", "Q123456789\n");
    char szSerial[32], szToken[33];
    ASSERT_EQ(0, ORVAVkrtokenGet(szSerial, sizeof(szSerial), szToken, sizeof(szToken)));
    EXPECT_STREQ("CUSTOM-SERIAL-0000000000000042", szSerial);
    EXPECT_EQ(GoldenToken("CUSTOM-SERIAL-0000000000000042"), szToken);
    // A second call has to give the same token, since it depends on nothing but the serial.
    char szAgain[33];
    ASSERT_EQ(0, ORVAVkrtokenGet(szSerial, sizeof(szSerial), szAgain, sizeof(szAgain)));
    EXPECT_STREQ(szToken, szAgain);
}

TEST(VkrToken, EmptyCustomSerialUsesTheSerial)
{
    // The file is there but holds just a line break, which counts as not set, so orva_serial is
    // used.
    KernelFile("orva_custom_serial", "\n");
    KernelFile("orva_serial", "Q123456789\n");
    char szSerial[32], szToken[33];
    ASSERT_EQ(0, ORVAVkrtokenGet(szSerial, sizeof(szSerial), szToken, sizeof(szToken)));
    EXPECT_STREQ("Q123456789", szSerial);
    EXPECT_EQ(GoldenToken("Q123456789"), szToken);
    // The serial cut to the caller's buffer.
    char szShort[5];
    ASSERT_EQ(0, ORVAVkrtokenGet(szShort, sizeof(szShort), szToken, sizeof(szToken)));
    EXPECT_STREQ("Q123", szShort);
}

TEST(VkrToken, NoSerialReadable)
{
    // Neither serial file exists, so there is nothing to fall back to and the call fails with a
    // log line instead of making a token from an empty seed.
    KernelFile("orva_hw_version", "x\n");  // the kernel folder without serials
    size_t m = SyslogMark();
    char szSerial[32], szToken[33];
    EXPECT_EQ(-1, ORVAVkrtokenGet(szSerial, sizeof(szSerial), szToken, sizeof(szToken)));
    EXPECT_TRUE(SyslogHas(m, "vkrtoken_get:<digits> Failed to get serial number from flash. [0x<any> <any>:<digits>]"));
}

}  // namespace
