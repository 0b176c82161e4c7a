/*
 * Checks how a section name is taken out of a configuration line into a buffer of given size, and
 * that bad arguments leave the buffer alone.
 */
#include <string.h>

#include <string>

#include "orva/error.h"
#include "orva/share.h"
#include "sandbox/harness.h"

TEST(ShareParseSectionName, CopiesCutsAndEnds)
{
    struct Case {
        const char *szLine;
        int cbBuf;
        const char *szName;
    } const cases[] = {
        {"[public]\n", 195, "public"},
        {"[a]b]  ", 195, "a]b"},             // the last ']' ends it
        {"  x[y]", 195, "y"},                  // after the first '['
        {"no brackets", 195, "no brackets"},   // the whole line
        {"[]", 195, ""},
        {"[%s%n%x]", 195, "%s%n%x"},           // never a format
        {"[abcdef]", 4, "abc"},                // cut to the buffer, no ']' left
        {"[ab]cd", 4, "ab"},                   // cut first, then ended at ']'
        {"[abc]", 1, ""},
    };
    for (const Case &c : cases) {
        char szBuf[200];
        // The filler makes a write past the given size visible. The array is larger than any size
        // in the table, so reading szBuf[cbBuf] stays inside it.
        memset(szBuf, 'Z', sizeof(szBuf));
        // With size 4, "[ab]cd" is first copied as "ab]" and then ended at the bracket, giving
        // "ab"; "[abcdef]" is copied as "abc" and has no bracket left to end at.
        EXPECT_EQ(ORVAShareParseSectionName(c.szLine, szBuf, c.cbBuf), 0) << c.szLine;
        EXPECT_STREQ(szBuf, c.szName) << c.szLine;
        EXPECT_EQ(szBuf[c.cbBuf], 'Z') << c.szLine;  // nothing past the buffer
    }
}

TEST(ShareParseSectionName, BadArguments)
{
    char szBuf[8] = "keep";
    const struct {
        const char *szLine;
        char *szBuf;
        int cbBuf;
    } cases[] = {{nullptr, szBuf, 8}, {"[a]", nullptr, 8}, {"[a]", szBuf, 0}, {"[a]", szBuf, -5}};
    for (const auto &c : cases) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareParseSectionName(c.szLine, c.szBuf, c.cbBuf), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    // The calls with size 0 and -5 were given this buffer, so not even a terminator may be written
    // before the size is checked.
    EXPECT_STREQ(szBuf, "keep");
}
