/*
 * Checks small share helpers that answer from a name, a path or a status word: service flags,
 * folder state, the volume part of a path, and the words for a status. Each test runs a table of
 * inputs through one or more helpers and then tries null, empty or undersized arguments. The
 * failure answer differs between them, since some give 0 for null and others -1 with an error
 * code, so callers cannot treat them alike.
 */
#include <unistd.h>

#include <string>

#include "orva/error.h"
#include "orva/service.h"
#include "orva/share.h"
#include "sandbox/harness.h"

using orvatest::MkdirP;
using orvatest::WriteFile;

TEST(ShareHelpers, ServiceStatusOfNames)
{
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nsupportphoto=\"yes\"\nsupportweb=\"yes\"\n", 0644);
    struct Case {
        const char *szName;
        uint32_t status;
    } const cases[] = {
        {"photo", 0x30}, {"PHOTO", 0x30}, {"Music", 0x20}, {"video", 0x20}, {"homes", 0x30},
        {"web", 0x10},   {"public", 0},   {"photos", 0},
    };
    // Case is ignored, so "PHOTO" gets the 0x30 of "photo", but the whole name must match:
    // "photos" gets 0.
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAShareServiceStatusGet(c.szName), c.status) << c.szName;
    }
    EXPECT_EQ(ORVAShareIsDefaultServiceShare("HoMeS"), 1);
    EXPECT_EQ(ORVAShareIsDefaultServiceShare("home"), 0);
    EXPECT_EQ(ORVAShareIsDefaultServiceShare(nullptr), 0);
}

TEST(ShareHelpers, FolderState)
{
    MkdirP("/volume1/photo");
    WriteFile("/volume1/file", "x", 0644);
    ASSERT_EQ(symlink("/volume1/photo", "/volume1/link"), 0);
    struct Case {
        const char *szPath;
        int state;
    } const cases[] = {
        {"/volume1/photo", 1}, {"/volume1/link", 1}, {"/volume1/file", 0}, {"/volume1/missing", 0},
        {"/volume1/file/x", -1},  // ENOTDIR: stat failed otherwise
    };
    // The answer has three values: 1 for a folder, also through a link, 0 for a file or nothing,
    // and -1 when it cannot be told. A plain truth test would take -1 for a folder.
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAShareCheckFolderState(c.szPath), c.state) << c.szPath;
    }
    for (const char *sz : {"/", "volume1/photo", ""}) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareCheckFolderState(sz), -1) << sz;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << sz;
    }
    EXPECT_EQ(ORVAShareCheckFolderState(nullptr), -1);
}

TEST(ShareHelpers, VolumePathOfAShare)
{
    struct Case {
        const char *szPath;
        int cb;
        const char *szVol;
    } const cases[] = {
        {"/volume1/photo", 64, "/volume1"},
        {"/volumeUSB1/usbshare1", 64, "/volumeUSB1"},
        {"/volume2", 64, "/volume2"},
        {"/volume1/a/b", 6, "/volu"},
    };
    for (const Case &c : cases) {
        // The buffer starts with other text, so a call that returned 0 without writing would be
        // noticed. A size of 6 leaves room for five characters and the terminator, which gives
        // "/volu", and the cut is not reported.
        char sz[64] = "junk";
        ASSERT_EQ(ORVAShareVolPathGet(c.szPath, sz, c.cb), 0) << c.szPath;
        EXPECT_STREQ(sz, c.szVol) << c.szPath;
    }
    char sz[64];
    OLIBCErrSet(0);
    // "/vol/x" shares only its first letters with a volume path and gets its own code, 0xBE00, not
    // the 0x0D00 of a bad argument.
    EXPECT_EQ(ORVAShareVolPathGet("/vol/x", sz, sizeof(sz)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xBE00u);
    const size_t mark = orvatest::SyslogMark();
    EXPECT_EQ(ORVAShareVolPathGet(nullptr, sz, sizeof(sz)), -1);
    EXPECT_EQ(ORVAShareVolPathGet("/volume1/x", sz, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_vol_path_get:<digits> Invaild Argument (((void *)0) != szSharePath)=[0]"));
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_vol_path_get:<digits> Invaild Argument (0 < cbVolPath)=[0]"));
}

TEST(ShareHelpers, StatusWords)
{
    struct Case {
        uint32_t status;
        const char *szText;
        int normal;
        int locked;
    } const cases[] = {
        {0x106, "decrypt", 0, 0}, {0x100, "normal", 1, 0}, {0x4, "other", 0, 0},
        {0x103, "encrypt", 0, 1}, {0x8, "other", 0, 0},    {0x7, "encrypt", 0, 0},
    };
    // The word does not decide the lock: 0x103 and 0x7 both read "encrypt", but only 0x103 counts
    // as locked. Likewise 0x4 and 0x8 read "other" and are neither normal nor locked.
    for (const Case &c : cases) {
        char sz[16];
        ASSERT_EQ(ORVAShareStatusTextGet(c.status, sz, sizeof(sz)), 0);
        EXPECT_STREQ(sz, c.szText) << c.status;
        EXPECT_EQ(ORVAShareStatusIsNormal(c.status), c.normal) << c.status;
        EXPECT_EQ(ORVAShareStatusIsLocked(c.status), c.locked) << c.status;
    }
}
