#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../../sdk/base/crypt/crypt_internal.h"
#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

std::vector<uint8_t> Scramble(const std::vector<uint8_t> &in)
{
    std::vector<uint8_t> buf(in);
    buf.push_back(0);  // a real pointer also for no bytes
    std::vector<uint8_t> out(in.size() + 1, 0xAA);
    size_t cb = in.size();
    EXPECT_EQ(ORVABufCrypt(buf.data(), in.size(), out.data(), &cb), 0);
    EXPECT_EQ(cb, in.size());
    EXPECT_EQ(out[in.size()], 0xAA) << "wrote past the capacity";
    out.resize(cb);
    return out;
}

std::string Hex(const uint8_t *p, size_t cb)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < cb; i++) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

}  // namespace

TEST(Scrambler, ScramblingTwiceGivesBackTheInput)
{
    for (size_t n : {0, 1, 255, 256, 257, 70000}) {
        std::vector<uint8_t> in(n);
        for (size_t i = 0; i < n; i++) {
            in[i] = static_cast<uint8_t>(i * 7 + i / 256);
        }
        std::vector<uint8_t> once = Scramble(in);
        // The reflector pairs distinct values: no byte ever scrambles to itself.
        for (size_t i = 0; i < n; i++) {
            ASSERT_NE(once[i], in[i]) << "length " << n << " at " << i;
        }
        EXPECT_EQ(Scramble(once), in) << "length " << n;
    }
}

// Stored values must read back in every later build: the machine's output
// for the documented default key material is pinned here, worked out by an
// independent implementation of the algorithm.
TEST(Scrambler, KnownOutputOfTheDefaultKeyMaterial)
{
    struct Case {
        const char *szSalt;
        const char *szHead;
        const char *szCross;
        const char *szTail;
    } const cases[] = {
        {"Qv", "b3be213e32070450ec19325771a85d96", "16e999822c6750f199bd3b455d2cc788", "8ae56200d86eaf7c"},
        {"dB", "0d3e165cb87047d8bf55d3b0f8649486", "fb48728fbf89b684e8cbb479638e7358", "0686f64e408980dc"},
    };
    std::vector<uint8_t> in(300);
    for (size_t i = 0; i < in.size(); i++) {
        in[i] = static_cast<uint8_t>(i);
    }
    for (const Case &c : cases) {
        ORVACRYPTROTOR rotor;
        // The initial generator value has no effect on the tables.
        for (uint32_t seedInit : {0u, 0x2B7E1516u, 0xFFFFFFFFu}) {
            ASSERT_EQ(ORVACryptIRotorBuild(&rotor, "N4sKeyRot", c.szSalt, seedInit), 0);
            std::vector<uint8_t> out(in.size());
            ORVACryptIRotorRun(&rotor, in.data(), in.size(), out.data());
            EXPECT_EQ(Hex(out.data(), 16), c.szHead) << c.szSalt;
            EXPECT_EQ(Hex(out.data() + 250, 16), c.szCross) << c.szSalt;  // the second counter steps at 256
            EXPECT_EQ(Hex(out.data() + 292, 8), c.szTail) << c.szSalt;
        }
        // The tables are a permutation, its inverse and a pairing.
        for (unsigned i = 0; i < 256; i++) {
            EXPECT_EQ(rotor.rgInverse[rotor.rgRotor[i]], i);
            EXPECT_NE(rotor.rgReflector[i], i);
            EXPECT_EQ(rotor.rgReflector[rotor.rgReflector[i]], i);
        }
    }
    // The default build's settings-file form of two secrets.
    char sz[64];
    EXPECT_STREQ(OLIBCryptSzEncrypt("password", sz, sizeof(sz)), "RxXYSY1bvhU=");
    EXPECT_STREQ(OLIBCryptSzEncrypt("Secret pass 1", sz, sizeof(sz)), "Gf3E1+hqLgzkYQ7iNg==");
    EXPECT_STREQ(OLIBCryptSzDecrypt("Gf3E1+hqLgzkYQ7iNg==", sz, sizeof(sz)), "Secret pass 1");
}

// The machine folds tables per block of 256 bytes and copies zero words and
// their images whole; every block, also past the tables made once and past
// the second counter's wrap at 65536 bytes, must give what the three
// look-ups give byte by byte, whichever way it runs.
TEST(Scrambler, EveryBlockAsTheByteWiseMachine)
{
    ORVACRYPTROTOR rotor;
    ASSERT_EQ(ORVACryptIRotorBuild(&rotor, "N4sKeyRot", "Qv", 0), 0);
    const auto byteWise = [&rotor](const std::vector<uint8_t> &in) {
        std::vector<uint8_t> out(in.size());
        uint8_t c1 = 0;
        uint8_t c2 = 0;
        for (size_t i = 0; i < in.size(); i++) {
            const uint8_t a = rotor.rgRotor[static_cast<uint8_t>(in[i] + c1)];
            const uint8_t b = rotor.rgReflector[static_cast<uint8_t>(a + c2)];
            out[i] = static_cast<uint8_t>(rotor.rgInverse[static_cast<uint8_t>(b - c2)] - c1);
            c2 = static_cast<uint8_t>(c2 + (++c1 == 0));
        }
        return out;
    };
    std::vector<uint8_t> in(65536 + 700);
    for (size_t i = 0; i < in.size(); i++) {
        in[i] = static_cast<uint8_t>(i * 131 + i / 300);
    }
    // Zero runs as a stored list's padding has them: aligned and not, one
    // byte short of a word, across block ends.
    for (const auto &[from, len] : {std::pair<size_t, size_t>{24, 400}, {517, 7}, {700, 9}, {1019, 30},
                                    {1500, 1100}, {65530, 20}, {66000, 236}}) {
        std::fill_n(in.begin() + static_cast<std::ptrdiff_t>(from), len, 0);
    }
    const std::vector<uint8_t> want = byteWise(in);
    for (size_t n : {size_t{1}, size_t{255}, size_t{513}, size_t{1030}, in.size()}) {
        std::vector<uint8_t> out(n);
        ORVACryptIRotorRun(&rotor, in.data(), n, out.data());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), want.begin())) << n;
    }
    // Back again: the images of the zero runs become zeros.
    std::vector<uint8_t> back(in.size());
    ORVACryptIRotorRun(&rotor, want.data(), want.size(), back.data());
    EXPECT_EQ(back, in);
    EXPECT_EQ(byteWise(want), in);
    // In place, as a caller may run it.
    std::vector<uint8_t> same(in);
    ORVACryptIRotorRun(&rotor, same.data(), same.size(), same.data());
    EXPECT_EQ(same, want);
}

TEST(Scrambler, BufCryptArgumentsAndCapacity)
{
    uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[4] = {9, 9, 9, 9};
    size_t cb = 0;
    // Nothing in, nothing out.
    EXPECT_EQ(ORVABufCrypt(in, 0, out, &cb), 0);
    EXPECT_EQ(cb, 0u);

    size_t mark = SyslogMark();
    cb = 3;
    EXPECT_EQ(ORVABufCrypt(in, 4, out, &cb), -1);
    EXPECT_TRUE(SyslogHas(mark, "crypt_str_crypt ORVABufCrypt(<digits>): iLen is not enough!!"));
    EXPECT_EQ(out[0], 9);
    mark = SyslogMark();
    EXPECT_EQ(ORVABufEncrypt(nullptr, 4, out, &cb), -1);
    EXPECT_EQ(ORVABufDecrypt(in, 4, nullptr, &cb), -1);
    EXPECT_EQ(ORVABufCrypt(in, 4, out, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "crypt_str_crypt ORVABufCrypt(<digits>): wrong parameters"));

    // The output is cleared over its whole capacity.
    uint8_t big[8];
    memset(big, 0xEE, sizeof(big));
    cb = sizeof(big);
    EXPECT_EQ(ORVABufCrypt(in, 4, big, &cb), 0);
    EXPECT_EQ(cb, 4u);
    for (size_t i = 4; i < sizeof(big); i++) {
        EXPECT_EQ(big[i], 0);
    }
}

TEST(Scrambler, StrCryptCapacity)
{
    char out[8];
    memset(out, 'x', sizeof(out));
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAStrCrypt("secret", out, 6), -1);
    EXPECT_TRUE(SyslogHas(mark, "crypt_str_crypt ORVAStrCrypt(<digits>): iLen is not enough!!"));
    EXPECT_EQ(ORVAStrCrypt("secret", out, 7), 0);
    EXPECT_EQ(out[6], '\0');
    std::vector<uint8_t> expected = Scramble({'s', 'e', 'c', 'r', 'e', 't'});
    EXPECT_EQ(memcmp(out, expected.data(), 6), 0);
}

TEST(Scrambler, SzEncryptAndDecrypt)
{
    char sz[16];
    EXPECT_STREQ(OLIBCryptSzEncrypt("", sz, 1), "");
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCryptSzEncrypt("abc", sz, 4), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    ASSERT_EQ(OLIBCryptSzEncrypt("abc", sz, 5), sz);
    EXPECT_EQ(strlen(sz), 4u);
    char plain[8];
    EXPECT_EQ(OLIBCryptSzDecrypt(sz, plain, 3), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    ASSERT_EQ(OLIBCryptSzDecrypt(sz, plain, 4), plain);
    EXPECT_STREQ(plain, "abc");

    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCryptSzDecrypt("not base64!", plain, sizeof(plain) + 0), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);  // 11 characters need 10 bytes
    char big[32];
    EXPECT_EQ(OLIBCryptSzDecrypt("not base64!", big, sizeof(big)), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x4000u);
    EXPECT_STREQ(OLIBCErrGetFile(), "crypt_sz_crypt");
}

TEST(Scrambler, SecretWhoseScrambledFormHoldsZero)
{
    // Find a text that scrambles to a 0 byte; it must still read back whole.
    std::string plain;
    for (unsigned c = 1; c < 256 && plain.empty(); c++) {
        for (size_t pos = 0; pos < 4 && plain.empty(); pos++) {
            std::string s = "pw-" + std::string(pos, 'x') + static_cast<char>(c) + "-end";
            std::vector<uint8_t> in(s.begin(), s.end());
            std::vector<uint8_t> out = Scramble(in);
            if (memchr(out.data(), 0, out.size()) != nullptr) {
                plain = s;
            }
        }
    }
    ASSERT_FALSE(plain.empty());
    char enc[64];
    char dec[64];
    ASSERT_NE(OLIBCryptSzEncrypt(plain.c_str(), enc, sizeof(enc)), nullptr);
    EXPECT_EQ(strlen(enc), 4 * ((plain.size() + 2) / 3));
    ASSERT_NE(OLIBCryptSzDecrypt(enc, dec, sizeof(dec)), nullptr);
    EXPECT_EQ(std::string(dec), plain);
}

TEST(Scrambler, SzArgumentChecks)
{
    char sz[16];
    size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCryptSzEncrypt(nullptr, sz, sizeof(sz)), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "crypt_sz_crypt:<digits> Invaild Argument (((void *)0) != szPlain)=[0]"));
    EXPECT_EQ(OLIBCryptSzEncrypt("a", nullptr, 16), nullptr);
    EXPECT_TRUE(SyslogHas(mark, "crypt_sz_crypt:<digits> Invaild Argument (NULL != szEncrypted)=[0]"));
    mark = SyslogMark();
    EXPECT_EQ(OLIBCryptSzDecrypt("YWJj", nullptr, 16), nullptr);
    EXPECT_TRUE(SyslogHas(mark, "crypt_sz_crypt:<digits> Invaild Argument (((void *)0) != szPlain)=[0]"));
    EXPECT_EQ(OLIBCryptSzDecrypt(nullptr, sz, 16), nullptr);
    EXPECT_TRUE(SyslogHas(mark, "crypt_sz_crypt:<digits> Invaild Argument (NULL != szEncrypted)=[0]"));
}
