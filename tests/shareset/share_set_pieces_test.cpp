// Helpers of the share change that moves or encrypts data: the forbidden
// mode set before data moves, the write-bio switch of RAID 5/6 arrays, and
// the walk that refuses names too long for the encrypted file system.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../sdk/shareset/set/shareset_internal.h"
#include "orva/base.h"
#include "sandbox/harness.h"
#include "sandbox/raid_harness.h"
#include "sandbox/service_harness.h"
#include "sandbox/sleep_harness.h"
#include "shareset/share_set_test_util.h"
#include "share/share_test_util.h"
#include "storage/space_enum_fixture.h"

using namespace orvatest;

namespace {

// ---- forbidden mode ----

TEST(ShareForbiddenModeSet, StoredDumpedThenServicesReload)
{
    sharesettest::LayWorld(sharesettest::Section("docs", "/volume1/docs"));
    InstallProcessList();
    // The reload's stand-in keeps the smb.conf it saw: the dump comes first.
    SetServiceExit("/usr/orva/bin/orvasshdutils", 0, {}, "cp /usr/orva/etc/smb.conf /tmp/seen.conf");
    // A first dump puts [docs] into smb.conf in its normal form, so the forbidden lines looked for
    // below can come from the tested call alone.
    ASSERT_EQ(sharetest::OpenAndDump(), 0);
    // Empties the journal after the set-up, so the single entry compared at the end belongs to the
    // mode change.
    ServiceJournalClear();
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVASHARE *pShare = nullptr;
    ASSERT_EQ(ORVAShareDBGet(pDb, "docs", &pShare), 0);
    const uint32_t before = pShare->status;
    // With the switch on, the wait is recorded instead of slept through; the list is read before
    // the switch goes off again.
    SleepSwitch(true);
    EXPECT_EQ(ShareForbiddenModeSet(pDb, pShare, "docs"), 0);
    // Compared with the status read before the call: bit 0x8 is added to the caller's own record
    // and the other bits stay as they were.
    EXPECT_EQ(pShare->status, before | 0x8u);
    ORVAShareDBClose(pDb);
    ORVAShareFree(pShare);

    const std::vector<SkippedSleep> sleeps = SkippedSleeps();
    SleepSwitch(false);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0].ms, 1000u);

    // Looked up anew after the handle is closed: the bit must have reached the database and not
    // just the record in memory.
    ORVASHARE *pStored = sharetest::GetShare("docs");
    ASSERT_NE(pStored, nullptr);
    EXPECT_EQ(pStored->status & 0x8u, 0x8u);
    ORVAShareFree(pStored);
    const std::string conf = ReadFile("/usr/orva/etc/smb.conf");
    // The match runs on from the header, so both lines must be the first two keys of [docs], in
    // this order.
    EXPECT_NE(conf.find("[docs]\n\tforbidden=nobody,nobody\n\tinvalid users=nobody,@users,nobody\n"), std::string::npos)
        << conf;
    EXPECT_EQ(ServiceJournal(), (std::vector<std::string>{"orvasshdutils --hup sftpd"}));
    // A reload that ran before the dump would have copied an smb.conf without the forbidden lines,
    // and the two texts would differ.
    EXPECT_EQ(ReadFile("/tmp/seen.conf"), conf);
}

TEST(ShareForbiddenModeSet, BadArgumentsAndUnstorableRecord)
{
    sharesettest::LayWorld(sharesettest::Section("docs", "/volume1/docs"));
    ASSERT_EQ(sharetest::OpenAndDump(), 0);
    const std::string conf = ReadFile("/usr/orva/etc/smb.conf");
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVASHARE rec = sharesettest::Record("docs", "/volume1/docs");
    OLIBCErrSet(0);
    EXPECT_EQ(ShareForbiddenModeSet(nullptr, &rec, "docs"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ShareForbiddenModeSet(pDb, nullptr, "docs"), -1);
    EXPECT_EQ(ShareForbiddenModeSet(pDb, &rec, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    // A record the database refuses: nothing dumped, no service touched.
    ServiceJournalClear();
    // The empty name is in the record, while the handle and the name argument are valid, so the
    // call gets past the argument checks and fails on storing.
    ORVASHARE bad = sharesettest::Record("", "/volume1/docs");
    EXPECT_EQ(ShareForbiddenModeSet(pDb, &bad, "docs"), -1);
    ORVAShareDBClose(pDb);
    EXPECT_EQ(ReadFile("/usr/orva/etc/smb.conf"), conf);
    EXPECT_TRUE(ServiceJournal().empty());
    EXPECT_EQ(sharesettest::Stored("docs").find("status=0x8"), std::string::npos);
}

// ---- write bio ----

std::string WriteBioFile(int md)
{
    return "/sys/block/md" + std::to_string(md) + "/md/writebio";
}

// "/volume1" on the array md<md> of the given md level (the map names only
// this space).
void VolumeOnArray(int md, int mdLevel, const std::string &mapLevel)
{
    PortConfig();
    const std::string name = "md" + std::to_string(md);
    LiveArray(md, {"hdb" + std::to_string(md), "hdc" + std::to_string(md)}, 1ull << 30, mdLevel);
    WriteMap(MapArraySpace(name, "/volume1", mapLevel));
    // Starting from "1" tells the outcomes apart: "0" proves a write, and a "1" that remains
    // proves the array was left alone.
    WriteFile(WriteBioFile(md), "1\n", 0644);
}

TEST(ShareWriteBioDisable, OnlyRaid5And6ArraysGetZero)
{
    struct Case {
        int md;
        int mdLevel;
        const char *szMapLevel;
        const char *szExpected;
    };
    // RAID 1 is no failure: the call returns 0 there too, but the file keeps its "1".
    for (const Case &c : {Case{3, 5, "raid5", "0\n"}, Case{4, 6, "raid6", "0\n"}, Case{5, 1, "raid1", "1\n"}}) {
        SCOPED_TRACE(c.szMapLevel);
        VolumeOnArray(c.md, c.mdLevel, c.szMapLevel);
        EXPECT_EQ(ShareWriteBioDisable("/volume1/docs"), 0);
        EXPECT_EQ(ReadFile(WriteBioFile(c.md)), c.szExpected);
    }
}

TEST(ShareWriteBioDisable, FailuresAreLogged)
{
    // The array itself is in order, so the first two failures below come from the path alone.
    VolumeOnArray(3, 5, "raid5");
    const std::string file = WriteBioFile(3);
    size_t mark = SyslogMark();
    EXPECT_EQ(ShareWriteBioDisable("/volume9/docs"), -1);
    EXPECT_TRUE(SyslogHas(mark, "share_set_write_bio_disable:<digits> Failed to get space info of path[/volume9]"));
    EXPECT_EQ(ReadFile(file), "1\n");

    mark = SyslogMark();
    // This path lies on no volume, so the call fails a step earlier than for "/volume9/docs",
    // where a volume path was found but no space for it.
    EXPECT_EQ(ShareWriteBioDisable("/share/docs"), -1);
    EXPECT_TRUE(SyslogHas(mark, "share_set_write_bio_disable:<digits> can't get volume path of share:[/share/docs] "));

    // A kernel without the switch: the file is not made.
    ASSERT_EQ(unlink(file.c_str()), 0);
    mark = SyslogMark();
    EXPECT_EQ(ShareWriteBioDisable("/volume1/docs"), -1);
    EXPECT_TRUE(SyslogHas(mark, "share_set_write_bio_disable:<digits> Failed to modify [/sys/block/md3/md/writebio]"));
    EXPECT_FALSE(FileExists(file));
}

// ---- name length walk ----

TEST(ShareNameLengthCheck, NameLongerThan142BytesStopsTheWalk)
{
    // One text for folders and one for files, with @1 standing for the path, so the event shows
    // which kind the walk took the entry for.
    WriteFile("/usr/orva/orvasdk/texts/enu/events",
              "[11000000]\n11000003=Error\n[11800000]\n11800D14=Folder @1\n11800D15=File @1\n");
    struct Case {
        size_t cchName;
        bool fDir;
        int expected;
        const char *szEvent;  // nullptr: none
    };
    // Both sides of the limit, for files and folders alike: 142 bytes pass, 143 are refused.
    const Case cases[] = {
        {142, false, 0, nullptr},
        {142, true, 0, nullptr},
        {143, true, 1, "3 Folder "},
        {143, false, 1, "3 File "},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A root of its own for each case, /tmp/walk0 to /tmp/walk3, keeps a long name laid
        // earlier out of the later walks.
        const std::string root = "/tmp/walk" + std::to_string(n++);
        const std::string path = root + "/sub/" + std::string(c.cchName, 'a');
        SCOPED_TRACE(path);
        MkdirP(root + "/sub");
        if (c.fDir) {
            MkdirP(path);
        } else {
            WriteFile(path, "x");
        }
        // Events add up over the cases, so each one is judged by the growth of the list.
        const size_t cBefore = sharesettest::Events().size();
        OLIBCErrSet(0);
        // nftw stops at the first non-zero return of its callback and hands that value on, so 1 is
        // the callback's refusal, while nftw's own failure would be -1.
        EXPECT_EQ(nftw(root.c_str(), ShareNameLengthCheck, 20, FTW_PHYS), c.expected);
        EXPECT_EQ(OLIBCErrGet(), c.szEvent == nullptr ? 0u : 0xC300u);
        const std::vector<std::string> events = sharesettest::Events();
        if (c.szEvent == nullptr) {
            EXPECT_EQ(events.size(), cBefore);
        } else {
            ASSERT_EQ(events.size(), cBefore + 1);
            EXPECT_EQ(events.back(), c.szEvent + path);
        }
    }
}

TEST(ShareNameLengthCheck, OnlyTheFirstLongNameIsReported)
{
    WriteFile("/usr/orva/orvasdk/texts/enu/events", "[11800000]\n11800D14=Folder @1\n");
    // Two siblings, both over the limit. The order in which nftw meets them is not fixed, so the
    // test counts the events and does not ask which name was reported.
    MkdirP("/tmp/walk/" + std::string(150, 'b'));
    MkdirP("/tmp/walk/" + std::string(150, 'c'));
    EXPECT_EQ(nftw("/tmp/walk", ShareNameLengthCheck, 20, FTW_PHYS), 1);
    EXPECT_EQ(sharesettest::Events().size(), 1u);
}

}  // namespace
