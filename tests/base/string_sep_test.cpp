/*
 * Checks the calls that split a text and append the pieces to an OLIBSZLIST: OLIBCStrSep keeps
 * empty tokens, OLIBCStrTok drops them, and OLIBCStrSepPair adds one key and one value. The list
 * is passed by address because growing may move its block, so a test must go on with the updated
 * pointer and free the list through it. Results add up in the same list from call to call.
 * Failures are judged by the return value, the error code, the syslog text and a list that is left
 * without partial results.
 */
#include <errno.h>
#include <string.h>

#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Copies the items in list order, so the result stays valid when the list later moves or is freed.
std::vector<std::string> Items(const OLIBSZLIST *psl)
{
    std::vector<std::string> v;
    for (int i = 0; i < psl->nItem; i++) {
        v.emplace_back(OLIBCSzListGet(psl, i));
    }
    return v;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(StringSep, KeepsEmptyTokens)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    ASSERT_NE(psl, nullptr);
    // Two delimiters always make three tokens, even when nothing stands between them.
    EXPECT_EQ(OLIBCStrSep("a,,b", ",", &psl), 3);
    EXPECT_EQ(Items(psl), (Strings{"a", "", "b"}));
    // Each character of the delimiter text splits on its own. The three delimiters give "", "x",
    // "y" and "", which follow the three items already in the list.
    EXPECT_EQ(OLIBCStrSep(",x;y,", ",;", &psl), 4);
    EXPECT_EQ(Items(psl), (Strings{"a", "", "b", "", "x", "y", ""}));
    // An empty text is one empty token, which makes 7 + 1 = 8 items.
    EXPECT_EQ(OLIBCStrSep("", ",", &psl), 1);
    EXPECT_EQ(psl->nItem, 8);
    OLIBCSzListFree(psl);
}

TEST(StringTok, DropsEmptyTokens)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    ASSERT_NE(psl, nullptr);
    EXPECT_EQ(OLIBCStrTok("a,,b", ",", &psl), 2);
    EXPECT_EQ(Items(psl), (Strings{"a", "b"}));
    // A text made up of delimiters holds no token. That is a result of 0 and not an error, and the
    // list keeps its two items.
    EXPECT_EQ(OLIBCStrTok(" ,, ", ", ", &psl), 0);
    EXPECT_EQ(OLIBCStrTok("", ",", &psl), 0);
    EXPECT_EQ(psl->nItem, 2);
    OLIBCSzListFree(psl);
}

// Many tokens grow the list block; a text taken from the list itself stays
// readable while the list moves.
TEST(StringSep, GrowsTheListFromItsOwnItem)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    ASSERT_NE(psl, nullptr);
    std::string sText;
    for (int i = 0; i < 200; i++) {
        sText += (i ? "," : "") + std::to_string(i);
    }
    ASSERT_EQ(OLIBCSzListPush(&psl, sText.c_str()), 0);
    EXPECT_EQ(OLIBCStrSep(OLIBCSzListGet(psl, 0), ",", &psl), 200);
    // The item is fetched again, as the pointer used for the first split may be stale after the
    // list has moved.
    EXPECT_EQ(OLIBCStrTok(OLIBCSzListGet(psl, 0), ",", &psl), 200);
    // The text itself plus 200 tokens from each call: items 1 to 200 come from the first split,
    // 201 to 400 from the second.
    ASSERT_EQ(psl->nItem, 401);
    EXPECT_STREQ(OLIBCSzListGet(psl, 1), "0");
    EXPECT_STREQ(OLIBCSzListGet(psl, 200), "199");
    EXPECT_STREQ(OLIBCSzListGet(psl, 400), "199");
    OLIBCSzListFree(psl);
}

TEST(StringSep, SortedList)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    ASSERT_NE(psl, nullptr);
    // The order is chosen while the list is still empty, so the tokens must come out sorted
    // without another sort call.
    OLIBCSzListSort(psl, OLIB_LIST_SORT_STR);
    EXPECT_EQ(OLIBCStrTok("pear apple fig", " ", &psl), 3);
    EXPECT_EQ(Items(psl), (Strings{"apple", "fig", "pear"}));
    OLIBCSzListFree(psl);
}

TEST(StringSepPair, Pairs)
{
    // The first "=" splits the line and later ones belong to the value, as in "a=b,c=d". Blanks
    // around key and value are dropped, and so are the quotes around a value. An empty value is
    // allowed, an empty key is not.
    struct Case {
        const char *szLine;
        const char *szKey;
        const char *szValue;
    } const cases[] = {
        {"key=value", "key", "value"},
        {"  key  =  \"quoted value\" ", "key", "quoted value"},
        {"opts=a=b,c=d", "opts", "a=b,c=d"},
        {"empty=", "empty", ""},
        {"\tk\t=\r\n", "k", ""},
    };
    for (const Case &c : cases) {
        OLIBSZLIST *psl = OLIBCSzListAlloc(0);
        ASSERT_NE(psl, nullptr);
        EXPECT_EQ(OLIBCStrSepPair(c.szLine, &psl), 0) << c.szLine;
        EXPECT_EQ(Items(psl), (Strings{c.szKey, c.szValue})) << c.szLine;
        OLIBCSzListFree(psl);
    }
}

TEST(StringSepPair, Failures)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    ASSERT_NE(psl, nullptr);
    size_t mark = SyslogMark();
    // Two kinds of failure: a line without "=" has no value at all, and a line with nothing but
    // blanks before "=" has a key of length 0. Each kind has its own log text, checked below.
    for (const char *szLine : {"no equals sign", "=value", "  =value", ""}) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCStrSepPair(szLine, &psl), -1) << szLine;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << szLine;
    }
    EXPECT_EQ(psl->nItem, 0);
    // The spelling of the message is part of the match, so the text here and in the library must
    // change together.
    EXPECT_TRUE(SyslogHas(mark, "string_sep_pair:<digits> Invaild Argument (((void *)0) != szValue)=[0]"));
    EXPECT_TRUE(SyslogHas(mark, "string_sep_pair:<digits> Invaild Argument (0 < cchKey)=[0]"));
    OLIBCSzListFree(psl);
}

TEST(StringSep, BadArguments)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    ASSERT_NE(psl, nullptr);
    OLIBSZLIST *pslNull = nullptr;
    size_t mark = SyslogMark();
    // Each call gets one bad argument, either a null address of the list or the address of a null
    // list. All the calls run before the loop body starts, so the error code checked after the
    // loop is that of the last one.
    for (int r : {OLIBCStrSep(nullptr, ",", &psl), OLIBCStrSep("a", nullptr, &psl), OLIBCStrSep("a", ",", nullptr),
                  OLIBCStrSep("a", ",", &pslNull), OLIBCStrTok(nullptr, ",", &psl), OLIBCStrTok("a", nullptr, &psl),
                  OLIBCStrTok("a", ",", nullptr), OLIBCStrTok("a", ",", &pslNull), OLIBCStrSepPair(nullptr, &psl),
                  OLIBCStrSepPair("a=b", nullptr), OLIBCStrSepPair("a=b", &pslNull)}) {
        EXPECT_EQ(r, -1);
    }
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(psl->nItem, 0);
    EXPECT_TRUE(SyslogHas(mark, "string_sep:<digits> Invaild Argument (((void *)0) != *ppslList)=[0]"));
    EXPECT_TRUE(SyslogHas(mark, "string_tok:<digits> Invaild Argument (((void *)0) != szDelim)=[0]"));
    OLIBCSzListFree(psl);
}

TEST(StringSep, OutOfMemory)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    ASSERT_NE(psl, nullptr);
    OLIBCErrSet(0);
    // The first allocation is the copy of the text, made before any token is pushed, so the list
    // must still be empty afterwards.
    FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM);
    EXPECT_EQ(OLIBCStrSep("a,b", ",", &psl), -1);  // the copy
    FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
    EXPECT_EQ(psl->nItem, 0);
    OLIBCSzListFree(psl);
}

// The value's push grows the list and fails: the key does not stay alone.
TEST(StringSepPair, FailedValuePushLeavesNoHalfPair)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    ASSERT_NE(psl, nullptr);
    // 600 characters are too many for the room in a new list, while "key" still fits. That makes
    // the growth for the value the second allocation, after the copy of the line.
    const std::string sValue(600, 'v');
    const std::string sLine = "key=" + sValue;
    FaultAdd(FK_OP_MALLOC, "", 2, ENOMEM);  // the copy, then the list's growth
    int r = OLIBCStrSepPair(sLine.c_str(), &psl);
    FaultClearAll();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
    // The key had already been pushed when the value failed, so the call must take it out again.
    EXPECT_EQ(psl->nItem, 0);
    OLIBCSzListFree(psl);
}
