// The refusals of the share set: names, volumes, paths, encryption states,
// index room; what a refused change leaves, and which error the caller sees.
#include <errno.h>
#include <unistd.h>

#include <string>

#include "share/index_test_util.h"
#include "orva/error.h"
#include "orva/share_set.h"
#include "shareset/share_set_test_util.h"

using namespace sharesettest;
using orvatest::FileExists;
using orvatest::MkdirP;
using orvatest::ReadFile;

namespace {

const std::string kTwo = Section("a", "/volume1/a") + Section("b", "/volume1/b") +
                         Section("locked", "/volume1/locked", "\tencryption=show\n\tbrowseable=no\n") +
                         Section("mounted", "/volume1/mounted", "\tencryption=yes\n");

World LayTwo()
{
    World w = LayWorld(kTwo);
    for (const char *sz : {"/volume1/a", "/volume1/b", "/volume1/locked", "/volume1/mounted"}) {
        MkdirP(sz);
    }
    sharetest::OpenAndDump();  // smb.conf as the dump writes it
    return w;
}

}  // namespace

TEST(ShareSetChecks, BadNameRunsNoPlugin)
{
    const World w = LayTwo();
    for (const char *szName : {"", " lead", "a/b", "-x", "123456789012345678901234567890123"}) {
        ORVASHARE rec = Record(szName, "/volume1/x");
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareSet(nullptr, &rec, nullptr), -1) << szName;
        EXPECT_EQ(OLIBCErrGet(), 0x1200u) << szName;
    }
    EXPECT_EQ(ORVAShareSet(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    ORVASHARE noPath = Record("x", "");
    EXPECT_EQ(ORVAShareSet(nullptr, &noPath, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(PluginRuns(w).empty());
    EXPECT_FALSE(FileExists("/volume1/x"));
}

TEST(ShareSetChecks, RenameOntoAStoredNameChangesNothing)
{
    const World w = LayTwo();
    orvatest::WriteFile("/volume1/a/f", "kept", 0644);
    const std::string conf = ReadFile(sharetest::kSmbConf);
    ORVASHARE rec = Record("b", "/volume1/b");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareSet("a", &rec, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1300u);
    EXPECT_EQ(ReadFile(sharetest::kSmbConf), conf);
    EXPECT_EQ(Stored("a"), "a /volume1/a \"\" status=0x0 key=32");
    EXPECT_EQ(ReadFile("/volume1/a/f"), "kept");
    const std::vector<PluginRun> runs = PluginRuns(w);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].args.at("RESULT"), "0");
    EXPECT_EQ(runs[1].action, "--post");
    EXPECT_EQ(runs[1].args.at("RESULT"), "-1");
    EXPECT_EQ(runs[1].args.at("ORIGIN_SHARE_NAME"), "a");
    EXPECT_EQ(runs[1].args.at("SHARE_NAME"), "b");
}

TEST(ShareSetChecks, CaseOnlyRenameIsAChange)
{
    const World w = LayTwo();
    ORVASHARE rec = Record("A", "/volume1/a");
    ASSERT_EQ(ORVAShareSet("a", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(Stored("a"), "A /volume1/a \"\" status=0x0 key=32");
    EXPECT_NE(ReadFile(sharetest::kSmbConf).find("[A]\n"), std::string::npos);
    const std::vector<PluginRun> runs = PluginRuns(w);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].args.at("ORIGIN_SHARE_NAME"), "a");
    EXPECT_EQ(runs[1].args.at("SHARE_NAME"), "A");
    EXPECT_EQ(runs[1].args.at("RESULT"), "0");
    // A name that is not stored cannot be changed.
    ORVASHARE ghost = Record("ghost", "/volume1/ghost");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareSet("ghost", &ghost, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1400u);
}

TEST(ShareSetChecks, VolumesAndPathsRefusedBeforeAnyPlugin)
{
    const World w = LayTwo();
    MkdirP("/volume1/x");
    ASSERT_EQ(symlink("/etc", "/volume1/etclink"), 0);
    const std::string conf = ReadFile(sharetest::kSmbConf);
    struct Case {
        const char *szOld;
        const char *szPath;
        uint32_t err;
    } cases[] = {
        {nullptr, "/volume7/x", 0x8400},  // read-only mount
        {nullptr, "/volume8/x", 0x8300},  // not mounted
        {nullptr, "/volume9/x", 0x8300},  // no such volume
        {nullptr, "/volume1", 0x9A00},    // the volume itself
        {nullptr, "/volume1/../etc", 0x9A00},
        {nullptr, "/volume1//x", 0x9A00},
        {nullptr, "/volume1/etclink", 0x9A00},  // a link to "/etc"
        {nullptr, "/volume1/etclink/new", 0x9A00},
        {nullptr, "/volume1/x\\", 0x9A00},  // Samba would join the next line
        {nullptr, "/etc/x", 0x8300},        // on no volume
        {"a", "/volume1/../a", 0x9A00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szPath);
        ORVASHARE rec = Record(c.szOld ? c.szOld : "new", c.szPath);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareSet(c.szOld, &rec, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), c.err);
    }
    EXPECT_TRUE(PluginRuns(w).empty());
    EXPECT_EQ(ReadFile(sharetest::kSmbConf), conf);
    EXPECT_FALSE(FileExists("/etc/x"));
    EXPECT_FALSE(FileExists("/volume2/a"));

    // A share whose own volume became read-only cannot be changed.
    sharetest::WriteSmbConf(kGlobal + Section("ro", "/volume7/ro"));
    ORVASHARE ro = Record("ro", "/volume7/ro", 0, "new comment");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareSet("ro", &ro, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8400u);
}

TEST(ShareSetChecks, EncryptionChangesRefused)
{
    const World w = LayTwo();
    ASSERT_EQ(Stored("locked"), "locked /volume1/locked \"\" status=0x3 key=32");
    ASSERT_EQ(Stored("mounted"), "mounted /volume1/mounted \"\" status=0x2 key=32");
    const std::string conf = ReadFile(sharetest::kSmbConf);
    struct Case {
        const char *szOld;
        const char *szName;
        const char *szPath;
        uint32_t status;
    } cases[] = {
        {nullptr, "enc", "/volume1/enc", 0x2},             // creating a mounted share: nothing would be mounted
        {"a", "a", "/volume1/a", 0x3},                     // plain to locked
        {"locked", "locked", "/volume1/locked", 0x0},      // locked to plain
        {"mounted", "mounted", "/volume1/mounted2", 0x2},  // a mounted share's clear view moved
        {"mounted", "mounted", "/volume2/mounted", 0x3},
        {"locked", "locked", "/volume1/locked2", 0x2},  // unlocked at a path where nothing is mounted
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.szName) + " " + c.szPath);
        ORVASHARE rec = Record(c.szName, c.szPath, c.status);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareSet(c.szOld, &rec, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    EXPECT_TRUE(PluginRuns(w).empty());
    EXPECT_EQ(ReadFile(sharetest::kSmbConf), conf);
    EXPECT_FALSE(FileExists("/volume1/enc"));
    EXPECT_FALSE(FileExists("/volume1/mounted2"));
    EXPECT_FALSE(FileExists("/volume2/mounted"));
    EXPECT_FALSE(FileExists("/volume1/locked2"));
}

TEST(ShareSetChecks, NoRoomForAnIndex)
{
    // "/volume1" is an 8 MiB tmpfs: less than an index needs.
    const World w = LayWorld("", indextest::kAllSwitches);
    ORVASHARE rec = Record("docs", "/volume1/docs", ORVA_SHARE_FILEINDEX);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareSet(nullptr, &rec, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0B00u);
    EXPECT_TRUE(PluginRuns(w).empty());
    EXPECT_FALSE(FileExists("/volume1/docs"));
}

TEST(ShareSetChecks, LaterFailuresKeepTheFirstCause)
{
    // "docs" indexes files; the change switches its index off first, fails
    // on the taken name, and switching the index on again fails too (no
    // schema file): the caller still sees 0x1300.
    const World w = LayWorld(Section("docs", "/volume3/docs", "\tfileindex=yes\n") + Section("b", "/volume3/b"),
                             indextest::kAllSwitches);
    MkdirP("/volume3/docs");
    MkdirP("/volume3/b");
    MkdirP("/volume3/@eaDir/docs");
    indextest::IndexDaemon daemon(indextest::IndexDaemon::kAnswer, 0);
    ORVASHARE rec = Record("b", "/volume3/docs");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareSet("docs", &rec, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1300u);
    EXPECT_STREQ(OLIBCErrGetFile(), "share_set");
    // The undo was tried: the daemon heard of the index going and coming.
    EXPECT_GE(daemon.Requests().size(), 1u);
    EXPECT_EQ(Stored("docs"), "docs /volume3/docs \"\" status=0x40 key=32");
}
