/*
 * Exercises the OLIBCUnicode calls: upper-casing in UTF-8 and UTF-16, caseless comparison,
 * character counting, conversion to numbered code pages, and the lookups of converter, collator
 * and code-page id that support them. A converter id is a row number, 0 to 35, in one name table;
 * language codes are parsed into such ids, and a conversion takes one. Failure shows in the return
 * value and in the error that OLIBCErrGet() reads. That error outlives the call, and
 * OLIBCErrSet(0) clears an older code before the next check.
 */
#include <endian.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The appliance's own converters, built for the tests (tests/CMakeLists.txt):
// orva_win_westeuro_1252, orva_win_cyrillic_1251, orva_win_japanese and
// orva_mac_eng_euro. Every other "orva_*" name is unknown to ICU here.
class Unicode : public ::testing::Test {
protected:
    // ICU consults ICU_DATA when it first looks for its data, so the variable must be set before a
    // test body opens a converter. The last argument 1 replaces a value inherited from the
    // environment.
    void SetUp() override { ASSERT_EQ(setenv("ICU_DATA", ORVA_TEST_ICU_DATA, 1), 0); }
};

std::string Upper(const char *sz)
{
    char szOut[256];
    int cb = OLIBCUnicodeUTF8StrUpper(sz, szOut, sizeof(szOut));
    EXPECT_GE(cb, 0) << sz;
    // The call returns the length without the NUL. A result too long for the 256 bytes would leave
    // an empty string and fail here.
    EXPECT_EQ(static_cast<size_t>(cb), strlen(szOut)) << sz;
    return szOut;
}

std::string ToCP(int id, const char *sz)
{
    char szOut[256];
    int cb = OLIBCUnicodeStrUTF8ToCP(id, sz, szOut, sizeof(szOut));
    EXPECT_GE(cb, 0) << id << " " << sz;
    // A negative length cast to size_t would be huge, so a failed call becomes a text that no
    // expectation matches.
    return cb < 0 ? "<failed>" : std::string(szOut, static_cast<size_t>(cb));
}

}  // namespace

TEST_F(Unicode, UpperCases)
{
    EXPECT_EQ(Upper("abc xyz 123"), "ABC XYZ 123");
    EXPECT_EQ(Upper("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");                // été
    // The literal is split because a hex escape takes in all hex digits that follow: "\x9Fe" would
    // be read as one escape.
    EXPECT_EQ(Upper("stra\xC3\x9F" "e"), "STRASSE");                          // ß lengthens
    EXPECT_EQ(Upper("istanbul"), "ISTANBUL");                                  // root locale, no dotted I
    EXPECT_EQ(Upper("\xD0\xB6\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C"), "\xD0\x96\xD0\x98\xD0\x97\xD0\x9D\xD0\xAC");
    // Both letters take a surrogate pair in UTF-16, so the mapping must work on code points, not
    // on single units.
    EXPECT_EQ(Upper("\xF0\x90\x90\xA8"), "\xF0\x90\x90\x80");                  // U+10428 outside the BMP
}

// U+0390 is one unit that upper-cases to three: exactly the 2m+1 units of the
// intermediate buffer, which ICU fills without a NUL.
TEST_F(Unicode, UpperFillingTheIntermediateBufferExactly)
{
    // With m = 1 the buffer has 2*1+1 = 3 units and the text U+0399 U+0308 U+0301 takes all three.
    // Code that searched it for a NUL would run past the end; the length has to be carried along.
    EXPECT_EQ(Upper("\xCE\x90"), "\xCE\x99\xCC\x88\xCC\x81");
    EXPECT_EQ(OLIBCUnicodeUTF8StrCaseCmp("\xCE\x90", "\xCE\x99\xCC\x88\xCC\x81"), 0);
}

// The result is the length needed without the NUL, whether or not the text was written. Text is
// written whole or not at all: if length + 1 exceeds the size, the destination becomes an empty
// string, and with size 0 it is not touched.
TEST_F(Unicode, UpperDestinationRule)
{
    char sz[8];
    // No NUL is left in the buffer, so an empty string found later must come from a terminator the
    // call wrote.
    memset(sz, 'x', sizeof(sz));
    // "ABCD" needs 5 bytes: 4 leave the destination empty, 5 give the text.
    EXPECT_EQ(OLIBCUnicodeUTF8StrUpper("abcd", sz, 4), 4);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(OLIBCUnicodeUTF8StrUpper("abcd", sz, 5), 4);
    EXPECT_STREQ(sz, "ABCD");
    // The lengthened form counts: "SS" does not fit into 2 bytes.
    EXPECT_EQ(OLIBCUnicodeUTF8StrUpper("\xC3\x9F", sz, 2), 2);
    EXPECT_STREQ(sz, "");
    // A null destination is accepted together with size 0, as a pure length query; with size 1 it
    // is a bad argument, as the next test shows.
    EXPECT_EQ(OLIBCUnicodeUTF8StrUpper("\xC3\x9F", nullptr, 0), 2);
    // The previous calls left a NUL in sz[0]. Without the refill the check below could not tell an
    // untouched buffer.
    memset(sz, 'x', sizeof(sz));
    EXPECT_EQ(OLIBCUnicodeUTF8StrUpper("abcd", sz, 0), 4);
    EXPECT_EQ(sz[0], 'x');
    EXPECT_EQ(OLIBCUnicodeUTF8StrUpper("", sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(OLIBCUnicodeUTF8StrUpper("", nullptr, 0), 0);
}

TEST_F(Unicode, BadArgumentsAreRecordedWithoutLog)
{
    size_t mark = SyslogMark();
    char sz[8];
    struct Case {
        const char *szWhat;
        // Lambdas without captures convert to this plain function pointer, which lets calls with
        // different signatures share one table. Rows that need no buffer ignore the argument.
        int (*pfn)(char *sz);
        int result;
    } const cases[] = {
        {"upper null", [](char *p) { return OLIBCUnicodeUTF8StrUpper(nullptr, p, 8); }, -1},
        {"upper negative size", [](char *p) { return OLIBCUnicodeUTF8StrUpper("a", p, -1); }, -1},
        {"upper null destination", [](char *) { return OLIBCUnicodeUTF8StrUpper("a", nullptr, 1); }, -1},
        {"cp null", [](char *p) { return OLIBCUnicodeStrUTF8ToCP(15, nullptr, p, 8); }, -1},
        {"cp negative size", [](char *p) { return OLIBCUnicodeStrUTF8ToCP(15, "a", p, -1); }, -1},
        {"cp null destination", [](char *) { return OLIBCUnicodeStrUTF8ToCP(0, "a", nullptr, 1); }, -1},
        {"cp id 36", [](char *p) { return OLIBCUnicodeStrUTF8ToCP(36, "a", p, 8); }, -1},
        {"cp id -1", [](char *p) { return OLIBCUnicodeStrUTF8ToCP(-1, "a", p, 8); }, -1},
        {"count null", [](char *) { return OLIBCUnicodeUTF8StrCountChar(nullptr); }, -1},
        {"cmp first null", [](char *) { return OLIBCUnicodeUTF8StrCaseCmp(nullptr, "a"); }, -2},
        {"cmp second null", [](char *) { return OLIBCUnicodeUTF8StrCaseCmp("a", nullptr); }, -2},
        {"locale null", [](char *) { return OLIBCUnicodeGetLocale(0, nullptr); }, -1},
    };
    for (const Case &c : cases) {
        // Cleared for each row, or the 0x0D00 of the row before would satisfy the check.
        OLIBCErrSet(0);
        // The comparison fails with -2 because -1, 0 and 1 are its ordering results.
        EXPECT_EQ(c.pfn(sz), c.result) << c.szWhat;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << c.szWhat;
    }
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCUnicodeUTF8StrUpper(nullptr, sz, sizeof(sz)), -1);
    EXPECT_STREQ(OLIBCErrGetFile(), "unicode_utf8str_upper");
}

TEST_F(Unicode, InvalidUTF8Fails)
{
    char sz[16];
    // Four ways to be invalid: a byte that UTF-8 never uses, a two-byte sequence cut short, an
    // overlong form of '/', and an encoded surrogate (U+D800). They report 0x8000, distinct from
    // the 0x0D00 of a bad argument.
    for (const char *szBad : {"\xFF", "ab\xC3", "\xC0\xAF", "\xED\xA0\x80"}) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCUnicodeUTF8StrUpper(szBad, sz, sizeof(sz)), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x8000u);
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCUnicodeUTF8StrCaseCmp("a", szBad), -2);
        EXPECT_EQ(OLIBCErrGet(), 0x8000u);
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCUnicodeUTF8StrCountChar(szBad), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x8000u);
        OLIBCErrSet(0);
        // Id 15 is used because id 0 copies the bytes unchecked and would accept these strings.
        EXPECT_EQ(OLIBCUnicodeStrUTF8ToCP(15, szBad, sz, sizeof(sz)), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x8000u);
    }
}

TEST_F(Unicode, CaseCmp)
{
    struct Case {
        const char *sz1;
        const char *sz2;
        // Exactly -1, 0 or 1, not merely a sign as with strcmp().
        int result;
    } const cases[] = {
        {"abc", "ABC", 0},
        {"Share", "sHARE", 0},
        {"stra\xC3\x9F" "e", "STRASSE", 0},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", 0},
        {"", "", 0},
        {"a", "b", -1},
        {"B", "a", 1},
        {"", "a", -1},
        {"\xC3\xA9", "f", -1},  // collation order, not byte order
        {"item2", "item10", 1},
    };
    for (const Case &c : cases) {
        // Digits are compared one by one, not as numbers: "item2" sorts after "item10" because '2'
        // follows '1'.
        EXPECT_EQ(OLIBCUnicodeUTF8StrCaseCmp(c.sz1, c.sz2), c.result) << c.sz1 << " vs " << c.sz2;
    }
}

TEST_F(Unicode, CountChar)
{
    EXPECT_EQ(OLIBCUnicodeUTF8StrCountChar(""), 0);
    EXPECT_EQ(OLIBCUnicodeUTF8StrCountChar("abc"), 3);
    // The string has 1+2+3+4 = 10 bytes and 5 UTF-16 units, as the last character is a surrogate
    // pair. The count of 4 is of code points.
    EXPECT_EQ(OLIBCUnicodeUTF8StrCountChar("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4);  // aé€😀
}

TEST_F(Unicode, ToCodePage)
{
    // Id 0 is the source itself, bytes unchecked.
    EXPECT_EQ(ToCP(0, "a\xC3\xA9\xFF"), "a\xC3\xA9\xFF");
    EXPECT_EQ(ToCP(15, "caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");                      // windows-1252
    // A character that the code page lacks is no error: the substitute byte 0x1A is written and
    // the call succeeds.
    EXPECT_EQ(ToCP(15, "\xD0\x96"), "\x1A");                                               // unmappable
    EXPECT_EQ(ToCP(14, "\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C"), "\xC6\xE8\xE7\xED\xFC");  // windows-1251
    // One byte for 'a' and two for each of the three Japanese characters: 10 bytes of UTF-8 become
    // 7.
    EXPECT_EQ(ToCP(9, "a\xE3\x81\x82\xE6\x97\xA5\xE6\x9C\xAC"), "a\x82\xA0\x93\xFA\x96\x7B");  // Shift-JIS
    EXPECT_EQ(ToCP(19, "\xC3\xA9"), "\x8E");                                               // Mac Roman
    // Ids 19 and 32 are separate rows with the same converter name, hence the same byte.
    EXPECT_EQ(ToCP(32, "\xC3\xA9"), "\x8E");
    EXPECT_EQ(ToCP(15, ""), "");
    // UTF-16 writes a byte-order mark and NUL bytes: copied by length.
#if __BYTE_ORDER == __LITTLE_ENDIAN
    EXPECT_EQ(ToCP(1, "A\xC3\xA9"), std::string("\xFF\xFE" "A\0\xE9\0", 6));
#else
    EXPECT_EQ(ToCP(1, "A\xC3\xA9"), std::string("\xFE\xFF\0A\0\xE9", 6));
#endif
}

TEST_F(Unicode, ToCodePageDestinationRule)
{
    char sz[8];
    memset(sz, 'x', sizeof(sz));
    // Sizes count bytes of the target code page: the two letters are 4 bytes in UTF-8 but 2 in
    // windows-1252, so 3 bytes hold them with the NUL.
    EXPECT_EQ(OLIBCUnicodeStrUTF8ToCP(15, "\xC3\xA9\xC3\xA9", nullptr, 0), 2);
    EXPECT_EQ(OLIBCUnicodeStrUTF8ToCP(15, "\xC3\xA9\xC3\xA9", sz, 2), 2);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(OLIBCUnicodeStrUTF8ToCP(15, "\xC3\xA9\xC3\xA9", sz, 3), 2);
    EXPECT_STREQ(sz, "\xE9\xE9");
    // Id 0 keeps the same all-or-nothing rule although its bytes are passed through unchanged:
    // "abc" needs 4 bytes.
    EXPECT_EQ(OLIBCUnicodeStrUTF8ToCP(0, "abc", sz, 3), 3);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(OLIBCUnicodeStrUTF8ToCP(0, "abc", sz, 4), 3);
    EXPECT_STREQ(sz, "abc");
}

// A table row whose converter the ICU data does not hold.
TEST_F(Unicode, UnknownConverterName)
{
    char sz[8];
    OLIBCErrSet(0);
    // 35 is the last valid id, so the range check lets it pass and the failure comes from opening
    // the converter: 0x0900 instead of 0x0D00.
    EXPECT_EQ(OLIBCUnicodeOpenConvertor(35), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_STREQ(OLIBCErrGetFile(), "unicode_open_convertor");
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCUnicodeStrUTF8ToCP(35, "a", sz, sizeof(sz)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
}

TEST_F(Unicode, ConvertersAreCachedPerId)
{
    UConverter *p = OLIBCUnicodeOpenConvertor(15);
    ASSERT_NE(p, nullptr);
    // The same pointer is handed out again, so a caller must not close it: the next user of this
    // id would get a dead converter.
    EXPECT_EQ(OLIBCUnicodeOpenConvertor(15), p);
    UConverter *pMac = OLIBCUnicodeOpenConvertor(19);
    ASSERT_NE(pMac, nullptr);
    EXPECT_NE(pMac, p);
    EXPECT_EQ(OLIBCUnicodeOpenConvertor(19), pMac);
    ASSERT_NE(OLIBCUnicodeOpenConvertor(0), nullptr);
    ASSERT_NE(OLIBCUnicodeOpenConvertor(1), nullptr);
    // The last value is the smallest int. It is written as a subtraction because 2147483648 does
    // not fit an int before the minus sign is applied.
    for (int id : {-1, 36, -2147483647 - 1}) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCUnicodeOpenConvertor(id), nullptr) << id;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << id;
    }
}

TEST_F(Unicode, ConverterNames)
{
    // The position is the id. A row inserted in the middle would shift the ids after it, and the
    // numbers expected by the parsing and conversion tests with them.
    static const char *const kNames[36] = {
        "UTF-8",
        "UTF-16",
        "orva_win_english",
        "orva_win_greek",
        "orva_win_westeuro",
        "orva_win_latin2",
        "orva_win_turkish",
        "orva_win_icelandic",
        "orva_win_cyrillic",
        "orva_win_japanese",
        "orva_win_chinsimp",
        "orva_win_korean",
        "orva_win_chintrad",
        "orva_win_easteuro_1250",
        "orva_win_cyrillic_1251",
        "orva_win_westeuro_1252",
        "orva_win_greek_1253",
        "orva_win_turkish_1254",
        "orva_win_arabic_1256",
        "orva_mac_eng_euro",
        "orva_mac_greek",
        "orva_mac_eng_euro",
        "orva_mac_eng_euro",
        "orva_mac_turkish",
        "orva_mac_eng_euro",
        "orva_mac_cyrillic",
        "orva_mac_japanese",
        "orva_mac_chinsimp",
        "orva_mac_korean",
        "orva_mac_chintrad",
        "orva_mac_eng_euro",
        "orva_mac_cyrillic",
        "orva_mac_eng_euro",
        "orva_mac_greek",
        "orva_mac_turkish",
        "orva_mac_arabic",
    };
    for (int id = 0; id < 36; id++) {
        EXPECT_STREQ(OLIBCUnicodeConverterNameGet(id), kNames[id]) << id;
    }
    EXPECT_EQ(OLIBCUnicodeConverterNameGet(36), nullptr);
    EXPECT_EQ(OLIBCUnicodeConverterNameGet(-1), nullptr);
}

TEST_F(Unicode, CodePageValueParse)
{
    // Expected ids per language code: idWin for kinds 1 and 4, idSecond for kind 2. Kind 3 has no
    // column, as it is derived from idWin.
    struct Row {
        const char *szCode;
        int idWin;
        int idSecond;
    } const rows[] = {
        {"utf8", 0, 0},  {"enu", 15, 2}, {"fre", 15, 4}, {"ger", 15, 4}, {"ita", 15, 4}, {"spn", 15, 4},
        {"cht", 12, 12}, {"chs", 10, 10}, {"jpn", 9, 9},  {"krn", 11, 11}, {"ptb", 15, 4}, {"rus", 14, 8},
        {"dan", 15, 4},  {"nor", 15, 4}, {"sve", 15, 4}, {"nld", 15, 4}, {"plk", 13, 5}, {"ptg", 15, 4},
        {"hun", 13, 5},  {"trk", 17, 6}, {"csy", 13, 5}, {"ara", 18, 18},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(OLIBCUnicodeCodePageValueParse(1, r.szCode), r.idWin) << r.szCode;
        EXPECT_EQ(OLIBCUnicodeCodePageValueParse(4, r.szCode), r.idWin) << r.szCode;
        EXPECT_EQ(OLIBCUnicodeCodePageValueParse(2, r.szCode), r.idSecond) << r.szCode;
        // The offset leads from a Windows row to a Mac row of the name table: "rus" gives 14 + 17
        // = 31, orva_mac_cyrillic, and "jpn" 9 + 17 = 26, orva_mac_japanese.
        EXPECT_EQ(OLIBCUnicodeCodePageValueParse(3, r.szCode), r.idWin + 17) << r.szCode;
    }
    EXPECT_EQ(OLIBCUnicodeCodePageValueParse(3, "utf8"), 17);
    // Codes are matched without regard to case.
    EXPECT_EQ(OLIBCUnicodeCodePageValueParse(1, "ENU"), 15);
    EXPECT_EQ(OLIBCUnicodeCodePageValueParse(2, "Rus"), 8);
}

TEST_F(Unicode, CodePageValueParseFailures)
{
    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCUnicodeCodePageValueParse(1, "xyz"), -1);
    EXPECT_EQ(OLIBCUnicodeCodePageValueParse(1, ""), -1);
    EXPECT_EQ(OLIBCUnicodeCodePageValueParse(5, "xyz"), -1);  // no row: the kind is not looked at
    // An unknown code is an ordinary answer: -1 with neither an error nor a log line. A known code
    // with a bad kind, below, gives the same -1 but sets and logs an error.
    EXPECT_EQ(OLIBCErrGet(), 0u);
    EXPECT_TRUE(SyslogTextsSince(mark).empty());

    EXPECT_EQ(OLIBCUnicodeCodePageValueParse(5, "enu"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "unicode_codepage_value_parse:<digits> Bad parameter (5)."));
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCUnicodeCodePageValueParse(0, "enu"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "unicode_codepage_value_parse:<digits> Bad parameter (0)."));
    OLIBCErrSet(0);
    // With a null code the log still shows the kind, 2, although that kind is valid.
    EXPECT_EQ(OLIBCUnicodeCodePageValueParse(2, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "unicode_codepage_value_parse:<digits> Bad parameter (2)."));
}

TEST_F(Unicode, LocaleAndCollator)
{
    const char *sz = "unset";
    EXPECT_EQ(OLIBCUnicodeGetLocale(0, &sz), 1);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(OLIBCUnicodeGetLocale(1, &sz), 1);
    EXPECT_STREQ(sz, "");
    UCollator *p = OLIBCUnicodeOpenCollator();
    ASSERT_NE(p, nullptr);
    // One collator is kept and shared; OutOfMemory opens it beforehand so that its allocations do
    // not enter the count.
    EXPECT_EQ(OLIBCUnicodeOpenCollator(), p);
}

TEST_F(Unicode, UTF16UpperGrowsTheBuffer)
{
    const UChar wcSrc[] = {u'a', 0x00DF, u'b', 0};  // "aßb" -> "ASSB"
    // The call may replace the buffer, so it must come from malloc() and is passed by address.
    // Sizes are in units, not bytes: one unit against the 4 + 1 = 5 needed.
    UChar *pwc = static_cast<UChar *>(malloc(sizeof(UChar)));
    ASSERT_NE(pwc, nullptr);
    EXPECT_EQ(OLIBCUnicodeUTF16StrUpper(wcSrc, &pwc, 1), 4);
    EXPECT_EQ(std::u16string(pwc), u"ASSB");
    // Room for the text but not its NUL: still grown and terminated.
    pwc = static_cast<UChar *>(realloc(pwc, 4 * sizeof(UChar)));
    ASSERT_NE(pwc, nullptr);
    EXPECT_EQ(OLIBCUnicodeUTF16StrUpper(wcSrc, &pwc, 4), 4);
    EXPECT_EQ(std::u16string(pwc), u"ASSB");
    // Frees whatever block the pointer holds now, which need not be the one allocated above.
    free(pwc);
}

TEST_F(Unicode, UTF16UpperBadArguments)
{
    const UChar wcSrc[] = {u'a', 0};
    UChar *pwc = static_cast<UChar *>(malloc(4 * sizeof(UChar)));
    UChar *pwcNull = nullptr;
    // The four calls run from left to right while the list is built, before the loop checks the
    // first result.
    for (int r : {OLIBCUnicodeUTF16StrUpper(nullptr, &pwc, 4), OLIBCUnicodeUTF16StrUpper(wcSrc, nullptr, 4),
                  OLIBCUnicodeUTF16StrUpper(wcSrc, &pwcNull, 4), OLIBCUnicodeUTF16StrUpper(wcSrc, &pwc, 0)}) {
        EXPECT_EQ(r, -1);
    }
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    free(pwc);
}

TEST_F(Unicode, OutOfMemory)
{
    // Open the collator and converter first: only the call's own buffers are
    // left to fail.
    ASSERT_NE(OLIBCUnicodeOpenCollator(), nullptr);
    ASSERT_NE(OLIBCUnicodeOpenConvertor(15), nullptr);
    char sz[32];
    // The loop fails a different allocation on each pass. If the call made fewer than nth of them
    // it would succeed and the check on r would fail, so the bound has to follow the number of
    // allocations the call makes.
    for (unsigned nth = 1; nth <= 3; nth++) {
        OLIBCErrSet(0);
        FaultAdd(FK_OP_MALLOC, "", nth, ENOMEM);
        int r = OLIBCUnicodeUTF8StrUpper("abc", sz, sizeof(sz));
        // Cleared before the checks, since reporting a failed expectation allocates memory too.
        FaultClearAll();
        EXPECT_EQ(r, -1) << nth;
        EXPECT_EQ(OLIBCErrGet(), 0x0200u) << nth;
    }
    // The comparison gets four passes, one more than upper-casing, and answers -2.
    for (unsigned nth = 1; nth <= 4; nth++) {
        OLIBCErrSet(0);
        FaultAdd(FK_OP_MALLOC, "", nth, ENOMEM);
        int r = OLIBCUnicodeUTF8StrCaseCmp("abc", "ABC");
        FaultClearAll();
        EXPECT_EQ(r, -2) << nth;
        EXPECT_EQ(OLIBCErrGet(), 0x0200u) << nth;
    }
    for (unsigned nth = 1; nth <= 2; nth++) {
        OLIBCErrSet(0);
        FaultAdd(FK_OP_MALLOC, "", nth, ENOMEM);
        int r = OLIBCUnicodeStrUTF8ToCP(15, "abc", sz, sizeof(sz));
        FaultClearAll();
        EXPECT_EQ(r, -1) << nth;
        EXPECT_EQ(OLIBCErrGet(), 0x0200u) << nth;
    }
    // A failed growth leaves the caller's buffer in place.
    const UChar wcSrc[] = {0x00DF, 0};
    UChar *pwc = static_cast<UChar *>(malloc(sizeof(UChar)));
    ASSERT_NE(pwc, nullptr);
    UChar *pwcOld = pwc;
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    // The upper-case form "SS" needs 2 + 1 = 3 units and the buffer has 1, so the call must
    // allocate, and that is the allocation that fails.
    int r = OLIBCUnicodeUTF16StrUpper(wcSrc, &pwc, 1);
    FaultClearAll();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
    EXPECT_EQ(pwc, pwcOld);
    free(pwc);
}
