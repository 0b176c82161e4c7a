/*
 * Pins the Windows NT password hash and the two ciphers underneath the SMB code, MD4 and DES, to
 * known results. The password hash turns UTF-8 into 16-bit units and runs MD4 over them, so the
 * MD4 vectors come first and help tell a digest fault from a conversion fault. The remaining cases
 * cover the length limit, malformed UTF-8, which must not leak the password into the log, and the
 * argument checks.
 */
#include <string.h>

#include <string>
#include <vector>

#include "../../sdk/base/encoding/encoding_internal.h"
#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Digits are upper case because the expected strings are compared as text.
std::string Hex(const uint8_t *p, size_t cb)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < cb; i++) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// Takes two digits at a time, so a last odd digit is dropped; std::stoul throws if a pair does not
// start with a hex digit.
std::vector<uint8_t> Unhex(const std::string &s)
{
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        v.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
    }
    return v;
}

// The buffer is larger than the hash and filled with 0xCC, so byte 16 still holding 0xCC shows
// that the hash stopped at its 16 bytes even though more room was offered.
std::string NtHash(const std::string &password)
{
    uint8_t out[64];
    memset(out, 0xCC, sizeof(out));
    EXPECT_EQ(ORVAEncodingSMBMD4Hash(password.c_str(), out, sizeof(out)), 0) << password;
    EXPECT_EQ(out[16], 0xCC) << "wrote more than 16 bytes";
    return Hex(out, 16);
}

}  // namespace

TEST(Md4, Rfc1320Vectors)
{
    // The last two inputs need a second 64-byte block. MD4 adds at least 9 bytes of padding and
    // length, so 62 characters come to 71 and 80 come to 89.
    struct Case {
        const char *szIn;
        const char *szDigest;
    } const cases[] = {
        {"", "31D6CFE0D16AE931B73C59D7E0C089C0"},
        {"a", "BDE52CB31DE33E46245E05FBDBD6FB24"},
        {"abc", "A448017AAF21D8525FC10AE87AA6729D"},
        {"message digest", "D9130A8164549FE818874806E1C7014B"},
        {"abcdefghijklmnopqrstuvwxyz", "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043F8582F241DB351CE627E153E7F0E4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "E33B4DDC9C38F2199C3E7B164FCC0536"},
    };
    for (const Case &c : cases) {
        uint8_t digest[16];
        ORVAEncodingIMd4(c.szIn, strlen(c.szIn), digest);
        EXPECT_EQ(Hex(digest, 16), c.szDigest) << c.szIn;
    }
}

TEST(Des, StandardVectors)
{
    // DES ignores the lowest bit of each key byte, so keys of 00 and of 01 bytes must give the
    // same cipher text.
    struct Case {
        const char *szKey;
        const char *szPlain;
        const char *szCipher;
    } const cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        // Validation set of the DES modes of operation (FIPS 81).
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        // A key of zero bytes on the LAN Manager constant "KGS!@#$%".
        {"0000000000000000", "4B47532140232425", "AAD3B435B51404EE"},
        // Parity bits do not count.
        {"0101010101010101", "4B47532140232425", "AAD3B435B51404EE"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> key = Unhex(c.szKey), plain = Unhex(c.szPlain);
        uint8_t out[8];
        ORVAEncodingIDesEncrypt(key.data(), plain.data(), out);
        EXPECT_EQ(Hex(out, 8), c.szCipher) << c.szKey;
    }
}

TEST(NtHash, KnownPasswords)
{
    EXPECT_EQ(NtHash("password"), "88710D362516B0F75D6E48043025A8D9");
    EXPECT_EQ(NtHash("Password"), "A4E95E29D8383AC9F976D93D529F1951");
    // No characters means no units, so this equals the MD4 of empty input in the vectors above.
    EXPECT_EQ(NtHash(""), "31D6CFE0D16AE931B73C59D7E0C089C0");
    // Two- and three-byte UTF-8 characters ("\xc3\xa9" e acute, "\xe2\x82\xac" euro).
    EXPECT_EQ(NtHash("\xc3\xa9\xe2\x82\xacx"), "8A47A9AEC8A9A1776FB8E5C93DF034B0");
}

TEST(NtHash, OnlyTheFirst127CharactersCount)
{
    const std::string s127(127, 'a');
    EXPECT_EQ(NtHash(s127), "D2ECF84D0BFD02B60DAB8BCB1CC13253");
    EXPECT_EQ(NtHash(s127 + "b"), NtHash(s127));
    EXPECT_EQ(NtHash(s127 + "bcdef"), NtHash(s127));
    // Changing the 127th character changes the hash, which puts the limit at exactly 127 and not
    // one lower.
    EXPECT_NE(NtHash(std::string(126, 'a') + "b"), NtHash(s127));
    // Past the units that count, a bad byte is never looked at.
    EXPECT_EQ(NtHash(std::string(130, 'a') + "\xff"), NtHash(s127));
}

TEST(NtHash, BadUtf8AndArguments)
{
    uint8_t out[16];
    memset(out, 0xCC, sizeof(out));
    // In turn: a character beyond 16 bits, a stray continuation byte, sequences cut off by the end
    // or broken by another character, and a byte that UTF-8 does not use.
    for (const char *sz : {"ab\xf0\x9f\x98\x80", "\x80x", "a\xc3", "a\xc3(", "\xe2\x82", "\xe2(\xac", "\xff"}) {
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVAEncodingSMBMD4Hash(sz, out, sizeof(out)), -1) << sz;
        // The position of the bad character is logged, never the password.
        std::vector<std::string> lines = SyslogTextsSince(mark);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].find(sz), std::string::npos);
    }
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAEncodingSMBMD4Hash("ab\xf0\x9f\x98\x80", out, sizeof(out)), -1);
    // Positions count from zero: a is 0, b is 1, and the four-byte character is 2.
    EXPECT_TRUE(SyslogHas(mark, "encoding_smb_md4hash:<digits> <any>character 2<any>"));
    // The good characters before the bad one must not leave a partial result in the output.
    EXPECT_EQ(out[0], 0xCC);

    OLIBCErrSet(0);
    // One byte short of the 16 needed gives the size error 0x0100, while null pointers give
    // 0x0D00.
    EXPECT_EQ(ORVAEncodingSMBMD4Hash("a", out, 15), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    EXPECT_EQ(out[0], 0xCC);
    EXPECT_EQ(ORVAEncodingSMBMD4Hash(nullptr, out, 16), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_STREQ(OLIBCErrGetFile(), "encoding_smb_md4hash");
    EXPECT_EQ(ORVAEncodingSMBMD4Hash("a", nullptr, 16), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}
