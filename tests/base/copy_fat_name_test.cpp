/*
 * Checks the copy of a path whose last component is made fit for a FAT volume, with each reserved
 * character turned into a dash and the directories before it left alone. One test pins the
 * resulting text, the other the refusals, which must set an error code and write nothing to the
 * buffer.
 */
#include <string.h>

#include <string>

#include "orva/copy_fat_name.h"
#include "orva/error.h"
#include "sandbox/harness.h"

TEST(CopyFatName, ReplacesReservedCharactersOfTheLastComponent)
{
    // Repeated and trailing slashes before or after the name are dropped. A name right under the
    // root gets the directory "/" plus a separator, so "/x:y" becomes "//x-y", one character
    // longer than the input.
    struct Case {
        const char *szPath;
        const char *szWant;
    } const cases[] = {
        {"/a/b:c?.txt", "/a/b-c-.txt"},
        {"/x:y", "//x-y"},
        {"/a/k;e=y", "/a/k;e=y"},
        {"/a:b/c", "/a:b/c"},  // only the last component is a FAT name
        {"/a/b\\c*d\"e<f>g|h\ri\nj", "/a/b-c-d-e-f-g-h-i-j"},
        {"/a/b//c:", "/a/b/c-"},
        {"/a/b:/", "/a/b-"},
    };
    for (const Case &c : cases) {
        char buf[64];
        ASSERT_EQ(ORVACopyStrReplaceFATReservedChar(c.szPath, buf, sizeof(buf)), 0) << c.szPath;
        EXPECT_STREQ(buf, c.szWant) << c.szPath;
    }
}

TEST(CopyFatName, RefusalsLeaveTheBuffer)
{
    struct Case {
        const char *szPath;
        int size;
        uint32_t err;
    } const cases[] = {
        {"/", 64, 0x0D00},
        {"//", 64, 0x0D00},
        {"a/b:c", 64, 0x0D00},
        {"", 64, 0x0D00},
        {"/a/b", 0, 0x0D00},
        // "/a/b:c" gives "/a/b-c", 6 bytes and the NUL: 7 fit, 6 do not.
        {"/a/b:c", 6, 0xC300},
        {"/x:y", 5, 0xC300},
    };
    for (const Case &c : cases) {
        char buf[64];
        // The whole 64 bytes are filled, not just c.size, so a write beyond the stated size shows
        // up as well. "/x:y" needs 5 characters and the NUL, hence size 5 is refused.
        memset(buf, 0xA5, sizeof(buf));
        OLIBCErrSet(0);
        EXPECT_EQ(ORVACopyStrReplaceFATReservedChar(c.szPath, buf, c.size), -1) << c.szPath;
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.szPath;
        for (unsigned char b : buf) {
            ASSERT_EQ(b, 0xA5) << c.szPath;
        }
    }
    char buf[7];
    ASSERT_EQ(ORVACopyStrReplaceFATReservedChar("/a/b:c", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/a/b-c");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVACopyStrReplaceFATReservedChar(nullptr, buf, sizeof(buf)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVACopyStrReplaceFATReservedChar("/a", nullptr, 8), -1);
}
