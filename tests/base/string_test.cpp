/*
 * Checks the base library's string helpers: trimming, token splitting, colon escaping, replacing,
 * lower-casing, joining and printf-style formatting. The tests call a helper on small local
 * buffers and compare its return value with the bytes it wrote or left alone. The error code
 * outlives a call, so tests often reset it with OLIBCErrSet(0) before provoking a failure, and log
 * checks look from a mark taken before the call. Allocation failures are injected with FaultAdd
 * and lifted with FaultClearAll right after the call under test.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {
const char *volatile g_szNullFormat = nullptr;  // not a constant: no format warning
}

TEST(StringTrimSpace, Cases)
{
    // Outer blanks go first, then at most one pair of enclosing quotes: two quotes on each side of
    // x leave one on each side. A lone quote is no pair and stays, and blanks inside the quotes
    // are kept, so the last row gives " in " with both spaces.
    struct Case {
        const char *szIn;
        const char *szOut;
    } const cases[] = {
        {"  abc \t\r\n", "abc"},
        {"a b", "a b"},
        {" \t\r\n ", ""},
        {"", ""},
        {"  \"quoted value\"  ", "quoted value"},
        {"\"\"", ""},
        {"\"\"x\"\"", "\"x\""},
        {"\"", "\""},
        {"\"abc", "\"abc"},
        {" \" in \" ", " in "},
    };
    // Each row runs twice: with a null output the text is trimmed in place, with an output buffer
    // the result goes there and the source must stay as it was.
    for (const Case &c : cases) {
        char szText[64];
        strcpy(szText, c.szIn);
        EXPECT_EQ(OLIBCStrTrimSpace(szText, nullptr), static_cast<int>(strlen(c.szOut))) << c.szIn;
        EXPECT_STREQ(szText, c.szOut) << c.szIn;

        char szOut[64];
        // The fill leaves no NUL in the buffer, so the string comparison holds only if the call
        // writes its own terminator, even for an empty result.
        memset(szOut, 'x', sizeof(szOut));
        strcpy(szText, c.szIn);
        EXPECT_EQ(OLIBCStrTrimSpace(szText, szOut), static_cast<int>(strlen(c.szOut))) << c.szIn;
        EXPECT_STREQ(szOut, c.szOut) << c.szIn;
        EXPECT_STREQ(szText, c.szIn) << c.szIn;
    }
}

TEST(StringTrimSpace, OutputOverlappingTheText)
{
    char szText[32] = "  abc  ";
    EXPECT_EQ(OLIBCStrTrimSpace(szText, szText), 3);  // the text itself: in place
    EXPECT_STREQ(szText, "abc");

    strcpy(szText, "  abc  ");
    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    // An output that starts one byte inside the text is neither in place nor separate, so it is
    // refused before a byte of the text changes.
    EXPECT_EQ(OLIBCStrTrimSpace(szText, szText + 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "string_trim_space:<digits> Invaild Argument (!fOutInsideText)=[0]"));
    EXPECT_STREQ(szText, "  abc  ");
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCStrTrimSpace(nullptr, szText), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "string_trim_space:<digits> Invaild Argument (((void *)0) != szText)=[0]"));
}

TEST(StringSepNonEmpty, SkipsEmptyTokens)
{
    char szText[] = ",a,,b c,";
    char *szCursor = szText;
    // The second argument is a set of separators, not a string to match whole: the comma and the
    // space each end a token. The leading comma, the double comma and the trailing one yield no
    // empty tokens.
    EXPECT_STREQ(OLIBCStrSepNonEmpty(&szCursor, ", "), "a");
    EXPECT_STREQ(OLIBCStrSepNonEmpty(&szCursor, ", "), "b");
    EXPECT_STREQ(OLIBCStrSepNonEmpty(&szCursor, ", "), "c");
    EXPECT_EQ(OLIBCStrSepNonEmpty(&szCursor, ", "), nullptr);
    // Asking again after the end must keep giving null.
    EXPECT_EQ(OLIBCStrSepNonEmpty(&szCursor, ", "), nullptr);
    EXPECT_EQ(OLIBCStrSepNonEmpty(nullptr, ","), nullptr);
    // The cursor is put back on the text so that the null below comes from the missing separator
    // set and not from an exhausted cursor.
    szCursor = szText;
    EXPECT_EQ(OLIBCStrSepNonEmpty(&szCursor, nullptr), nullptr);
}

TEST(StringColon, EncodeAndDecode)
{
    const char *szText = "C:\\share;name:x";
    // A colon becomes ";," and a semicolon becomes ";;", so encoded text holds no colon. The three
    // special characters here lengthen 15 characters to 18.
    const char *szEscaped = "C;,\\share;;name;,x";
    char szEnc[64], szDec[64];
    // Twice the length plus one is the worst case, where every character is escaped: 31 bytes for
    // these 15 characters.
    EXPECT_EQ(OLIBCStrEncodeColon(szText, szEnc, 2 * strlen(szText) + 1), static_cast<int>(strlen(szEscaped)));
    EXPECT_STREQ(szEnc, szEscaped);
    EXPECT_EQ(OLIBCStrDecodeColon(szEnc, szDec, sizeof(szDec)), static_cast<int>(strlen(szText)));
    EXPECT_STREQ(szDec, szText);
    EXPECT_EQ(OLIBCStrEncodeColon("", szEnc, 1), 0);
    EXPECT_STREQ(szEnc, "");
}

TEST(StringColon, EncodeSizeBoundary)
{
    char sz[8];
    EXPECT_EQ(OLIBCStrEncodeColon("a:b", sz, 5), 4);  // "a;,b" and its NUL
    EXPECT_STREQ(sz, "a;,b");
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCStrEncodeColon("a:b", sz, 4), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    // The previous call left "a;,b" here, so the empty string shows that a failed encode clears
    // the output instead of leaving old or partial text.
    EXPECT_STREQ(sz, "");
    OLIBCErrSet(0);
    // With size 0 there is no room even for the NUL, so an empty source fails too.
    EXPECT_EQ(OLIBCStrEncodeColon("", sz, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
}

TEST(StringColon, DecodeStopsAtAStraySemicolon)
{
    char sz[16];
    // A semicolon followed by neither ";" nor "," ends the decoding. That is no failure: the call
    // returns the length decoded so far.
    EXPECT_EQ(OLIBCStrDecodeColon("ab;xcd", sz, sizeof(sz)), 2);
    EXPECT_STREQ(sz, "ab");
    EXPECT_EQ(OLIBCStrDecodeColon("ab;", sz, sizeof(sz)), 2);
    EXPECT_STREQ(sz, "ab");
    // Pairs are read from the left: ";;" gives ";" and then ";," gives ":".
    EXPECT_EQ(OLIBCStrDecodeColon(";;;,", sz, sizeof(sz)), 2);
    EXPECT_STREQ(sz, ";:");
    // The source must fit into size - 1, escapes or not.
    EXPECT_EQ(OLIBCStrDecodeColon("a;,b", sz, 5), 3);
    OLIBCErrSet(0);
    // The result "a:b" would fit 4 bytes with its NUL, but the 4 source characters exceed size - 1
    // = 3.
    EXPECT_EQ(OLIBCStrDecodeColon("a;,b", sz, 4), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
}

TEST(StringColon, BadArguments)
{
    char sz[16] = "a:b";
    size_t mark = SyslogMark();
    // The calls in the braces all run, from left to right, before the loop body starts, so the
    // mark must be taken ahead of the loop. Source and destination being the same buffer is
    // refused, since encoding can lengthen the text while it is read.
    for (int r : {OLIBCStrEncodeColon(nullptr, sz, sizeof(sz)), OLIBCStrEncodeColon("a", nullptr, 4),
                  OLIBCStrEncodeColon(sz, sz, sizeof(sz)), OLIBCStrDecodeColon(nullptr, sz, sizeof(sz)),
                  OLIBCStrDecodeColon("a", nullptr, 4), OLIBCStrDecodeColon(sz, sz, sizeof(sz))}) {
        EXPECT_EQ(r, -1);
    }
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "string_encode_colon:<digits> Invaild Argument (szSrc != szDst)=[0]"));
    EXPECT_TRUE(SyslogHas(mark, "string_decode_colon:<digits> Invaild Argument (szSrc != szDst)=[0]"));
}

TEST(StringReplace, FirstOccurrenceOnly)
{
    char sz[32] = "one two one";
    // A null output means in place, and the size is then the capacity of the text's own buffer.
    // The result is 1 for a replacement and 0 when the pattern is not found.
    EXPECT_EQ(OLIBCStrReplace(sz, "one", "three", nullptr, sizeof(sz)), 1);
    EXPECT_STREQ(sz, "three two one");
    EXPECT_EQ(OLIBCStrReplace(sz, "one", "1", nullptr, sizeof(sz)), 1);
    EXPECT_STREQ(sz, "three two 1");
    EXPECT_EQ(OLIBCStrReplace(sz, "one", "1", nullptr, sizeof(sz)), 0);
    EXPECT_EQ(OLIBCStrRemove(sz, "three ", nullptr, sizeof(sz)), 1);
    EXPECT_STREQ(sz, "two 1");
}

TEST(StringReplace, IntoOutputBuffer)
{
    char szText[] = "key=val";
    char szOut[16];
    EXPECT_EQ(OLIBCStrReplace(szText, "=", " = ", szOut, sizeof(szOut)), 1);
    EXPECT_STREQ(szOut, "key = val");
    EXPECT_STREQ(szText, "key=val");
    memset(szOut, 'x', sizeof(szOut));
    EXPECT_EQ(OLIBCStrReplace(szText, ":", " = ", szOut, sizeof(szOut)), 0);
    // Without a match the output is not written at all, not even with a copy of the text, so
    // callers must look at the result before reading it. The explicit length is needed because the
    // buffer has no NUL.
    EXPECT_EQ(std::string(szOut, sizeof(szOut)), std::string(sizeof(szOut), 'x'));
    EXPECT_EQ(OLIBCStrRemove(szText, "=val", szOut, sizeof(szOut)), 1);
    EXPECT_STREQ(szOut, "key");
}

TEST(StringReplace, SizeIsCheckedBeforeSearching)
{
    char sz[16] = "abc";
    // "abc" with "b" made "bbbb" needs 7 bytes.
    EXPECT_EQ(OLIBCStrReplace(sz, "b", "bbbb", nullptr, 7), 1);
    EXPECT_STREQ(sz, "abbbbc");
    strcpy(sz, "abc");
    OLIBCErrSet(0);
    // The need is 3 - 1 + 4 characters and a NUL, 7 bytes, so 6 is one too few.
    EXPECT_EQ(OLIBCStrReplace(sz, "b", "bbbb", nullptr, 6), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    EXPECT_STREQ(sz, "abc");
    OLIBCErrSet(0);
    // The need is worked out from the lengths alone: 3 - 2 + 7 + 1 = 9 bytes, more than 6.
    EXPECT_EQ(OLIBCStrReplace(sz, "zz", "bbbbbbb", nullptr, 6), -1);  // even without a match
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
}

// A pattern longer than the text makes the needed size negative; it must not
// wrap to a huge size and refuse a call that simply finds nothing.
TEST(StringReplace, PatternLongerThanTheText)
{
    char sz[4] = "ab";
    OLIBCErrSet(0);
    // The sum is 2 - 8 + 0 + 1 = -5, which must compare as less than the size given, here 1 and
    // below even 0.
    EXPECT_EQ(OLIBCStrReplace(sz, "abcdefgh", "", nullptr, 1), 0);
    EXPECT_EQ(OLIBCErrGet(), 0u);
    EXPECT_EQ(OLIBCStrRemove(sz, "abcdefgh", nullptr, 0), 0);
}

TEST(StringReplace, ReplacementTakenFromTheTextItself)
{
    char sz[32] = "abcXdef";
    // The replacement is the tail "def" of the buffer being rewritten, so the result is right only
    // if moving or overwriting that tail does not spoil the replacement.
    EXPECT_EQ(OLIBCStrReplace(sz, "X", sz + 4, nullptr, sizeof(sz)), 1);
    EXPECT_STREQ(sz, "abcdefdef");
}

TEST(StringReplace, BadArguments)
{
    char sz[8] = "abc";
    size_t mark = SyslogMark();
    for (int r : {OLIBCStrReplace(nullptr, "a", "b", nullptr, 8), OLIBCStrReplace(sz, nullptr, "b", nullptr, 8),
                  OLIBCStrReplace(sz, "a", nullptr, nullptr, 8)}) {
        EXPECT_EQ(r, -1);
    }
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "string_replace:<digits> Invaild Argument (((void *)0) != szReplace)=[0]"));
}

TEST(StringCaseLower, InPlaceAndIntoBuffer)
{
    char sz[] = "ABC Def-9 \xC3\x89";
    EXPECT_EQ(OLIBCStrCaseLower(sz, nullptr, 0), sz);
    EXPECT_STREQ(sz, "abc def-9 \xC3\x89");  // the C table: bytes above 127 stay
    char szOut[4];
    // The cast is acceptable only because the result goes to szOut: the literal itself must not be
    // written. Three letters and the NUL fill the 4 bytes exactly; the four letters below need 5.
    EXPECT_EQ(OLIBCStrCaseLower(const_cast<char *>("XYZ"), szOut, sizeof(szOut)), szOut);
    EXPECT_STREQ(szOut, "xyz");
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCStrCaseLower(const_cast<char *>("WXYZ"), szOut, sizeof(szOut)), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCStrCaseLower(nullptr, szOut, sizeof(szOut)), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(StringJoin, Joins)
{
    const char *rgsz[] = {"a", "bb", "c"};
    char *sz = nullptr;
    size_t cb = 0;
    // A null pointer with size 0 asks for a new block. The pointer and its size then travel
    // together through the later calls, and the caller frees the block at the end.
    ASSERT_EQ(OLIBStrJoin(rgsz, 3, ",", &sz, &cb), 0);
    EXPECT_STREQ(sz, "a,bb,c");
    EXPECT_EQ(cb, 8u);  // each item with a separator, and the NUL

    const char *rgszHoles[] = {nullptr, "x", nullptr, "y", nullptr};
    // Null items are skipped together with their separators. The need is (1 + 2) + (1 + 2) + 1 = 7
    // bytes, within the 8 already held.
    ASSERT_EQ(OLIBStrJoin(rgszHoles, 5, ", ", &sz, &cb), 0);  // fits: the block stays
    EXPECT_STREQ(sz, "x, y");
    EXPECT_EQ(cb, 8u);

    const char *rgszLong[] = {"alpha", "beta", "gamma"};
    ASSERT_EQ(OLIBStrJoin(rgszLong, 3, "", &sz, &cb), 0);  // grows
    EXPECT_STREQ(sz, "alphabetagamma");
    EXPECT_EQ(cb, 15u);
    free(sz);
}

TEST(StringJoin, ItemsTakenFromTheOutputBuffer)
{
    char *sz = nullptr;
    size_t cb = 0;
    const char *rgsz[] = {"abc"};
    ASSERT_EQ(OLIBStrJoin(rgsz, 1, ",", &sz, &cb), 0);
    const char *rgszAgain[] = {sz, "defghijklmnop", sz + 1};
    // The items and the separator "c" point into the block that has to grow: it holds 5 bytes and
    // 22 are needed. The old block must therefore stay readable until the joined text is complete.
    ASSERT_EQ(OLIBStrJoin(rgszAgain, 3, sz + 2, &sz, &cb), 0);
    EXPECT_STREQ(sz, "abccdefghijklmnopcbc");
    free(sz);
}

TEST(StringJoin, Failures)
{
    const char *rgsz[] = {"a"};
    const char *rgszNull[] = {nullptr, nullptr};
    char *sz = nullptr;
    size_t cb = 0;
    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBStrJoin(rgszNull, 2, ",", &sz, &cb), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "string_join:<digits> The input array is empty!!"));

    mark = SyslogMark();
    char szStack[4];
    // A buffer that exists but is said to hold 0 bytes is refused. It lies on the stack, so the
    // call must not free it either.
    char *szFixed = szStack;
    size_t cbZero = 0;
    for (int r : {OLIBStrJoin(nullptr, 1, ",", &sz, &cb), OLIBStrJoin(rgsz, 0, ",", &sz, &cb),
                  OLIBStrJoin(rgsz, 1, nullptr, &sz, &cb), OLIBStrJoin(rgsz, 1, ",", nullptr, &cb),
                  OLIBStrJoin(rgsz, 1, ",", &szFixed, &cbZero)}) {
        EXPECT_EQ(r, -1);
    }
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "string_join:<digits> Bad parameters!!"));
    EXPECT_EQ(SyslogTextsSince(mark).size(), 5u);
    EXPECT_EQ(sz, nullptr);
}

TEST(StringJoin, FailedGrowthLeavesNoDanglingPointer)
{
    char *sz = static_cast<char *>(malloc(2));
    size_t cb = 2;
    const char *rgsz[] = {"abc", "def"};
    size_t mark = SyslogMark();
    // The first allocation from here on fails. The join needs 9 bytes and has 2, so that
    // allocation is the growth.
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    int r = OLIBStrJoin(rgsz, 2, ",", &sz, &cb);
    FaultClearAll();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
    EXPECT_EQ(sz, nullptr);  // released (ASan would report a leak otherwise)
    EXPECT_EQ(cb, 0u);
    EXPECT_TRUE(SyslogHas(mark, "string_join:<digits> Out of memory!!"));
}

TEST(StringPrintf, AllocPrintf)
{
    char *sz = OLIBCStrAllocPrintf("%s-%d", "vol", 7);
    ASSERT_NE(sz, nullptr);
    EXPECT_STREQ(sz, "vol-7");
    OLIBCStrFree(sz);

    const std::string sLong(300, 'x');
    sz = OLIBCStrAllocPrintf("<%s>", sLong.c_str());
    ASSERT_NE(sz, nullptr);
    EXPECT_EQ(std::string(sz), "<" + sLong + ">");
    OLIBCStrFree(sz);
    OLIBCStrFree(nullptr);
}

TEST(StringPrintf, AllocPrintfFailures)
{
    size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCStrAllocPrintf(g_szNullFormat), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "string_alloc_printf:<digits> Invaild Argument (((void *)0) != format)=[0]"));

    for (unsigned nth = 1; nth <= 2; nth++) {  // the first block, then its growth
        OLIBCErrSet(0);
        FaultAdd(FK_OP_MALLOC, "", nth, ENOMEM);
        // The 300 digits do not fit the first block, so there is a second allocation for the
        // second round to fail.
        char *sz = OLIBCStrAllocPrintf("%0300d", 1);
        FaultClearAll();
        EXPECT_EQ(sz, nullptr) << nth;
        EXPECT_EQ(OLIBCErrGet(), 0x0200u) << nth;
    }
    // A wide character the C locale cannot write makes vsnprintf fail.
    const wchar_t wszEuro[] = {0x20AC, 0};
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCStrAllocPrintf("%ls", wszEuro), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x3100u);
}

TEST(StringPrintf, SetPrintf)
{
    size_t cb = 12345;
    int cch = -1;
    // With a null buffer the incoming size is ignored: 12345 is replaced by the size of the new
    // block.
    char *sz = OLIBCStrSetPrintf(nullptr, &cb, &cch, "%d", 42);
    ASSERT_NE(sz, nullptr);
    EXPECT_STREQ(sz, "42");
    EXPECT_EQ(cb, 256u);
    EXPECT_EQ(cch, 2);
    free(sz);

    sz = static_cast<char *>(malloc(4));
    cb = 4;
    // The growth is exact, 11 characters and the NUL. The old pointer must not be used afterwards,
    // only the returned one.
    char *szGrown = OLIBCStrSetPrintf(sz, &cb, &cch, "%s %s", "hello", "world");
    ASSERT_NE(szGrown, nullptr);
    EXPECT_STREQ(szGrown, "hello world");
    EXPECT_EQ(cb, 12u);
    EXPECT_EQ(cch, 11);
    sz = OLIBCStrSetPrintf(szGrown, &cb, nullptr, "%s", "ok");  // fits: kept
    EXPECT_EQ(sz, szGrown);
    EXPECT_EQ(cb, 12u);
    EXPECT_STREQ(sz, "ok");
    free(sz);
}

TEST(StringPrintf, SetPrintfFailures)
{
    size_t mark = SyslogMark();
    char *sz = static_cast<char *>(malloc(4));
    size_t cb = 0;
    // A refused argument leaves the buffer with the caller, which is why the same sz can be passed
    // again in the next calls.
    EXPECT_EQ(OLIBCStrSetPrintf(sz, &cb, nullptr, "%d", 1), nullptr);
    EXPECT_TRUE(SyslogHas(mark, "string_get_set:<digits> Invaild Argument (0 != *pcbAlloc)=[0]"));
    EXPECT_EQ(OLIBCStrSetPrintf(sz, nullptr, nullptr, "%d", 1), nullptr);
    EXPECT_TRUE(SyslogHas(mark, "string_set_printf:<digits> Invaild Argument (((void *)0) != pcbAlloc)=[0]"));
    EXPECT_EQ(OLIBCStrSetPrintf(sz, &cb, nullptr, g_szNullFormat), nullptr);
    EXPECT_TRUE(SyslogHas(mark, "string_set_printf:<digits> Invaild Argument (((void *)0) != format)=[0]"));
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    // A failed growth or format releases the caller's buffer.
    cb = 4;
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    EXPECT_EQ(OLIBCStrSetPrintf(sz, &cb, nullptr, "%s", "too long for four"), nullptr);
    FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
    // The failed growth released the previous buffer, so the format failure needs a fresh one.
    sz = static_cast<char *>(malloc(4));
    const wchar_t wszEuro[] = {0x20AC, 0};
    EXPECT_EQ(OLIBCStrSetPrintf(sz, &cb, nullptr, "%ls", wszEuro), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x3100u);
}
