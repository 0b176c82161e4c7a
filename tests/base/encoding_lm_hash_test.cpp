#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The appliance's code-page converters are test-built (tests/CMakeLists.txt).
class LmHash : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(setenv("ICU_DATA", ORVA_TEST_ICU_DATA, 1), 0);
        Language("enu");
    }
    static void Language(const char *szLang)
    {
        WriteFile("/etc/orvainfo.conf", std::string("codepage=\"") + szLang + "\"\n");
    }
};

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

std::string Lm(const std::string &password)
{
    uint8_t out[64];
    memset(out, 0xCC, sizeof(out));
    EXPECT_EQ(ORVAEncodingSMBLMHash(password.c_str(), out, sizeof(out)), 0) << password;
    EXPECT_EQ(out[16], 0xCC) << "wrote more than 16 bytes";
    return Hex(out, 16);
}

std::string Nt(const std::string &password)
{
    uint8_t out[16];
    EXPECT_EQ(ORVAEncodingSMBMD4Hash(password.c_str(), out, sizeof(out)), 0);
    return Hex(out, 16);
}

}  // namespace

TEST_F(LmHash, KnownPasswordsAndCase)
{
    EXPECT_EQ(Lm("password"), "E52CAC67419A9A224A3B108F3FA6CB6D");
    EXPECT_EQ(Lm("PASSWORD"), "E52CAC67419A9A224A3B108F3FA6CB6D");
    EXPECT_EQ(Lm("PassWord"), "E52CAC67419A9A224A3B108F3FA6CB6D");
    EXPECT_NE(Nt("password"), Nt("PASSWORD"));
    // The empty password: a key of 14 NUL bytes.
    EXPECT_EQ(Lm(""), "AAD3B435B51404EEAAD3B435B51404EE");
    // Only the first 14 converted bytes count.
    EXPECT_EQ(Lm("abcdefghijklmn"), "E0C510199CC66ABD8C51EC214BEBDEA1");
    EXPECT_EQ(Lm("abcdefghijklmnopq"), "E0C510199CC66ABD8C51EC214BEBDEA1");
}

// Upper-cased by ICU, then in the code page of the appliance's language.
TEST_F(LmHash, CodePageOfTheLanguage)
{
    EXPECT_EQ(Lm("\xc3\xa9t\xc3\xa9"), "8ACB580C2DEB4AABAAD3B435B51404EE");  // été, windows-1252
    Language("rus");
    EXPECT_EQ(Lm("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c"),   // пароль, windows-1251
              "18BAB918AD94DED9AAD3B435B51404EE");
    // Without a language setting there is no hash.
    WriteFile("/etc/orvainfo.conf", "hostname=\"nas\"\n");
    uint8_t out[16];
    EXPECT_EQ(ORVAEncodingSMBLMHash("password", out, sizeof(out)), -1);
}

TEST_F(LmHash, Failures)
{
    uint8_t out[16];
    memset(out, 0xCC, sizeof(out));
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAEncodingSMBLMHash("password", out, 15), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    EXPECT_STREQ(OLIBCErrGetFile(), "encoding_smb_lm_hash");
    EXPECT_EQ(out[0], 0xCC);
    // An upper-cased form of 128 bytes or more does not fit.
    EXPECT_EQ(ORVAEncodingSMBLMHash(std::string(128, 'a').c_str(), out, sizeof(out)), -1);
    EXPECT_EQ(Lm(std::string(127, 'a')), Lm("aaaaaaaaaaaaaa"));
    EXPECT_EQ(ORVAEncodingSMBLMHash(nullptr, out, sizeof(out)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAEncodingSMBLMHash("a", nullptr, 16), -1);
    EXPECT_EQ(out[0], 0xCC);
}
