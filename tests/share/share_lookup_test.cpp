/*
 * Checks how shares are found by name or by path and how they are enumerated by kind, all from one
 * configuration text that each test installs first. The walks go in key order and stop at the
 * first match, which decides which of two nested shares wins and how far a damaged record is felt.
 * Lookups also take the "lock_smb" lock, so further tests hold it in another process or in this
 * one and then check that nothing stays locked. Shares handed out belong to the caller and are
 * released with ORVAShareFree.
 */
#include <sys/file.h>

#include <string>
#include <vector>

#include "orva/lock.h"
#include "sandbox/lock_harness.h"
#include "sandbox/sleep_harness.h"
#include "share_test_util.h"

using namespace sharetest;

namespace {

std::string Section(const std::string &name, const std::string &path, const std::string &extra = "")
{
    // Extra text is appended as it stands, so it has to bring its own leading tab and closing
    // newline, as "\tencryption=yes\n" does.
    return "[" + name + "]\n\tpath=" + path + "\n\tguest ok=yes\n\twriteable=no\n" + extra;
}

// Shares of every kind the enumeration tells apart; "b" stands before "a"
// in the file, so that key order, not file order, decides.
const std::string kConf = "[global]\n\tworkgroup=WORK\n" + Section("public", "/volume1/public") +
                          Section("photo", "/volume1/photo") + Section("b", "/volume1/x/y") +
                          Section("a", "/volume1/x") + Section("usbshare1", "/volumeUSB1/usbshare1") +
                          Section("satashare1", "/volumeSATA1/satashare1") +
                          Section("secret", "/volume1/secret", "\tencryption=show\n") +
                          Section("vault", "/volume1/vault", "\tencryption=yes\n");

// Takes over the share and frees it, so the name is copied out first and the caller must not use
// the pointer again. A failed lookup or a null share becomes "-", which lets found and not found
// be compared as plain strings.
std::string NameOf(int ret, ORVASHARE *pShare)
{
    std::string name = ret == 0 && pShare != nullptr ? pShare->szName : "-";
    ORVAShareFree(pShare);
    return name;
}

}  // namespace

TEST(ShareLookup, ByNameInAnyCase)
{
    SetUpShares(kConf);
    ORVASHARE *pShare = nullptr;
    // The lookup ignores case, but the record comes back with the name as the configuration spells
    // it.
    ASSERT_EQ(ORVAShareGet("PUBLIC", &pShare), 0);
    EXPECT_STREQ(pShare->szName, "public");
    EXPECT_STREQ(pShare->szPath, "/volume1/public");
    ORVAShareFree(pShare);
    pShare = nullptr;
    EXPECT_EQ(ORVAShareGet("nope", &pShare), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1400u);
    ORVAShareFree(pShare);
    EXPECT_EQ(ORVAShareGet(nullptr, &pShare), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(ShareLookup, ByPathWholeComponentsFirstInKeyOrder)
{
    SetUpShares(kConf);
    const struct {
        const char *szPath;
        const char *szShare;  // "-": none (0x1400)
    } rgCases[] = {
        {"/volume1/photo/2020/a.jpg", "photo"},
        {"/volume1/photo", "photo"},
        {"/volume1/photos", "-"},
        {"/volume1/photos/a.jpg", "-"},
        {"/volume1/x/y/z", "a"},
        {"/volume1/x/y", "a"},
        {"/volume1/xy", "-"},
        {"/volume1", "-"},
        {"/volumeUSB1/usbshare1/DCIM", "usbshare1"},
    };
    // "/volume1/x/y/z" lies in both "a" (/volume1/x) and "b" (/volume1/x/y); "a" wins because its
    // key comes first, although "b" is the closer match. "/volume1/xy" matches neither, since the
    // prefix must end at a slash or at the end of the path.
    for (const auto &c : rgCases) {
        ORVASHARE *pShare = nullptr;
        const int ret = ORVAShareGetByAttrStr(c.szPath, ORVA_SHARE_ATTR_PATH, &pShare);
        // The error is read before NameOf frees the share, so that nothing done there can change
        // it.
        const uint32_t err = OLIBCErrGet();
        EXPECT_EQ(NameOf(ret, pShare), c.szShare) << c.szPath;
        if (std::string(c.szShare) == "-") {
            EXPECT_EQ(ret, -1) << c.szPath;
            EXPECT_EQ(err, 0x1400u) << c.szPath;
        }
    }
    // On an open handle whose cursor has walked already, the answer is the same.
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVASHARE *pShare = nullptr;
    ASSERT_EQ(ORVAShareDBGetByAttrStr(pDb, "/volume1/x/y/z", 1, &pShare), 0);
    // A walk that went on from where the first one stopped would pass "a" and return "b", which
    // matches too.
    ASSERT_EQ(ORVAShareDBGetByAttrStr(pDb, "/volume1/x/y/z", 1, &pShare), 0);
    EXPECT_STREQ(pShare->szName, "a");
    // An unknown attribute kind is a bad argument, 0x0D00, and not a search without a result,
    // 0x1400.
    EXPECT_EQ(ORVAShareDBGetByAttrStr(pDb, "/volume1/x", 2, &pShare), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    ORVAShareFree(pShare);
    ORVAShareDBClose(pDb);
}

TEST(ShareLookup, ByPathArguments)
{
    SetUpShares(kConf);
    const size_t mark = orvatest::SyslogMark();
    ORVASHARE *pShare = nullptr;
    EXPECT_EQ(ORVAShareGetByAttrStr(nullptr, 1, &pShare), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_get_by_attr_str:<digits> Invaild Argument (((void *)0) != szShareAttr)=[0]"));
    EXPECT_EQ(ORVAShareGetByAttrStr("/volume1/public", 1, nullptr), -1);
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_get_by_attr_str:<digits> Invaild Argument (NULL != ppShare)=[0]"));
    EXPECT_EQ(ORVAShareDBGetByAttrStr(nullptr, "/volume1/public", 1, &pShare), -1);
    EXPECT_TRUE(
        orvatest::SyslogHas(mark, "share_db_get_by_attr_str:<digits> Invaild Argument (((void *)0) != pShareDb)=[0]"));
    EXPECT_EQ(ORVAShareGetByAttrStr("/volume1/public", 0, &pShare), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    ORVAShareFree(pShare);
    // This share lives on the stack and its path is a literal, so it must not go to ORVAShareFree.
    // The path given below lies inside it, which leaves the attribute kind 2 as the reason for no
    // match.
    ORVASHARE share = {};
    share.szPath = const_cast<char *>("/volume1/public");
    EXPECT_EQ(ShareAttrMatch(&share, "/volume1/public/a", 2), 0);
    EXPECT_EQ(ShareAttrMatch(&share, nullptr, 1), 0);
    EXPECT_EQ(ShareAttrMatch(nullptr, "/volume1/public", 1), 0);
}

TEST(ShareLookup, LockHeldElsewhereTimesOutThenLookupsWork)
{
    SetUpShares(kConf);
    orvatest::LockHolder holder("lock_smb", LOCK_EX);
    ORVASHARE *pShare = nullptr;
    // The lock counts its wait in retries: the sleep switch skips their
    // sleeps and adds them up, so the case checks the wait without spending it.
    orvatest::SleepSwitch(true, true);
    EXPECT_EQ(ORVAShareGet("public", &pShare), -1);
    const double waited = static_cast<double>(orvatest::SkippedMs()) / 1000;
    orvatest::SleepSwitch(false);
    // The release after the failed take must not hide the cause.
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    // The skipped sleeps are added up in milliseconds and divided by 1000, so the bounds are
    // seconds: the lookup has to be patient for about five before it gives up, but not wait
    // without end.
    EXPECT_GE(waited, 4.9);
    EXPECT_LT(waited, 8.0);
    holder.Release();
    ASSERT_EQ(ORVAShareGet("public", &pShare), 0);
    EXPECT_STREQ(pShare->szName, "public");
    ORVAShareFree(pShare);
    // Nothing of this process's stays held: another process takes it at once.
    orvatest::LockHolder after("lock_smb", LOCK_EX | LOCK_NB);
}

TEST(ShareEnum, MasksOverEveryKindInKeyOrder)
{
    SetUpShares(kConf);
    const struct {
        int mask;
        std::vector<std::string> names;
    } rgCases[] = {
        {0x1, {"a", "b", "photo", "public"}},
        {0x2, {"usbshare1"}},
        {0x4, {"satashare1"}},
        {0x3, {"a", "b", "photo", "public", "usbshare1"}},
        {0x301, {"a", "b", "photo", "public", "secret", "vault"}},
        {0x100, {"secret"}},
        {0x200, {"vault"}},
        {0x307, {"a", "b", "photo", "public", "satashare1", "secret", "usbshare1", "vault"}},
        {0, {}},
        {0x400, {}},
        {0x8, {}},
    };
    // Mask bits add up kinds: 0x301 is 0x1, 0x100 and 0x200, so the plain shares come with
    // "secret" and "vault". The encrypted ones are absent under 0x1 alone, and bits that stand for
    // no kind give an empty result, not an error.
    for (const auto &c : rgCases) {
        OLIBSZLIST *pslNames = OLIBCSzListAlloc(512);
        ASSERT_NE(pslNames, nullptr);
        // Names are added behind what the list holds.
        ASSERT_GE(OLIBCSzListPush(&pslNames, "kept"), 0);
        // The result counts the names added, not the length of the list: mask 0x3 returns 5 while
        // the list then holds 6 with "kept".
        EXPECT_EQ(ORVAShareEnum(&pslNames, c.mask), static_cast<int>(c.names.size())) << std::hex << c.mask;
        std::vector<std::string> got;
        for (int i = 0; i < pslNames->nItem; i++) {
            got.push_back(pslNames->item[i]);
        }
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(got, expected) << std::hex << c.mask;
        OLIBCSzListFree(pslNames);
    }
}

TEST(ShareEnum, ExternalPredicatesWhileThisProcessHoldsTheLock)
{
    SetUpShares(kConf);
    // The process already holds the lock in shared mode when the lookups below take it again; they
    // must neither block on it nor release this hold.
    ASSERT_EQ(OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_SH | ORVA_LOCK_NB, 0), 0);
    EXPECT_EQ(ORVAShareIsUSBShare("usbshare1"), 1);
    EXPECT_EQ(ORVAShareIsUSBShare("USBSHARE1"), 1);
    EXPECT_EQ(ORVAShareIsUSBShare("satashare1"), 0);
    EXPECT_EQ(ORVAShareIsSATAShare("satashare1"), 1);
    EXPECT_EQ(ORVAShareIsSATAShare("public"), 0);
    EXPECT_EQ(ORVAShareIsUSBShare("nope"), 0);
    EXPECT_EQ(ORVAShareIsUSBShare(nullptr), 0);
    // The look-ups gave back only their own counts: one release frees it.
    ASSERT_EQ(OLIBCFileUnlock(ORVA_LOCK_SMB), 0);
    orvatest::LockHolder after("lock_smb", LOCK_EX | LOCK_NB);
}

TEST(ShareEnum, DamagedRecordFailsTheWalksInsteadOfCuttingThem)
{
    SetUpShares(kConf);
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    // Sorts between "A"/"B" and "PHOTO": a value that is no record.
    ASSERT_EQ(OLIBCBdbSet(pDb->pDb, "MMM", 4, "xyz", 3), 0);
    ORVAShareDBClose(pDb);
    OLIBSZLIST *pslNames = OLIBCSzListAlloc(512);
    ASSERT_NE(pslNames, nullptr);
    // The walk passes "A" and "B" and then meets the damaged value. It fails as a whole, since a
    // count of 2 would look like a complete answer.
    EXPECT_EQ(ORVAShareEnum(&pslNames, 0x307), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    OLIBCSzListFree(pslNames);
    ORVASHARE *pShare = nullptr;
    // "PUBLIC" sorts after the damaged key, so the walk cannot reach it. The code is 0x0A00 and
    // not 0x1400, because the share was not shown to be absent.
    EXPECT_EQ(ORVAShareGetByAttrStr("/volume1/public/a", 1, &pShare), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    // Shares before it in key order are still found.
    EXPECT_EQ(ORVAShareGetByAttrStr("/volume1/x/a", 1, &pShare), 0);
    EXPECT_STREQ(pShare->szName, "a");
    ORVAShareFree(pShare);
}
