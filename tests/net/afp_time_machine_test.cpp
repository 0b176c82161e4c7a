// Handing on and clearing the Time Machine share, and the service links that
// follow a share rename.
#include <errno.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "orva/afp.h"
#include "orva/conf.h"
#include "orva/error.h"
#include "orva/service.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/service_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

const char kInfo[] = "/etc/orvainfo.conf";

void LayInfo(const std::string &text)
{
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nsupportphoto=\"yes\"\n", 0644);
    WriteFile(kInfo, text, 0644);
    InstallServiceStandIns();
}

std::string LinkOf(const std::string &path)
{
    char sz[4096];
    const ssize_t cch = readlink(path.c_str(), sz, sizeof(sz) - 1);
    return cch < 0 ? std::string("<none>") : std::string(sz, static_cast<size_t>(cch));
}

}  // namespace

TEST(AfpTimeMachine, RenameHandsTheShareOn)
{
    LayInfo("runafp=\"yes\"\ntime_machine_share=\"backup\"\ntime_machine_share_map=\"backup\"\n");
    ASSERT_EQ(ORVAAFPSetTimeMachine("Backup", "Backups"), 0);
    const std::string strInfo = ReadFile(kInfo);
    EXPECT_NE(strInfo.find("time_machine_share=\"Backups\"\n"), std::string::npos) << strInfo;
    EXPECT_NE(strInfo.find("time_machine_share_map=\"Backups\"\n"), std::string::npos) << strInfo;
    EXPECT_EQ(ServiceJournal(), (std::vector<std::string>{"S99avahi.sh restart"}));
}

TEST(AfpTimeMachine, AnotherShareOrNoneWritesNothing)
{
    const std::string strText = "time_machine_share=\"backup\"\ntime_machine_share_map=\"backup\"\n";
    LayInfo(strText);
    EXPECT_EQ(ORVAAFPSetTimeMachine("public", "public2"), 0);
    EXPECT_EQ(ReadFile(kInfo), strText);
    EXPECT_EQ(ORVAAFPDelTimeMachine("public"), 0);
    EXPECT_EQ(ReadFile(kInfo), strText);

    LayInfo("runafp=\"yes\"\n");
    EXPECT_EQ(ORVAAFPSetTimeMachine("backup", "b2"), 0);
    EXPECT_EQ(ORVAAFPDelTimeMachine("backup"), 0);
    EXPECT_EQ(ReadFile(kInfo), "runafp=\"yes\"\n");
    EXPECT_TRUE(ServiceJournal().empty());
}

TEST(AfpTimeMachine, SetWithoutOldNameAndDelete)
{
    LayInfo("");
    ASSERT_EQ(ORVAAFPSetTimeMachine(nullptr, "tm"), 0);
    EXPECT_NE(ReadFile(kInfo).find("time_machine_share=\"tm\"\n"), std::string::npos);

    ServiceJournalClear();
    ASSERT_EQ(ORVAAFPDelTimeMachine("TM"), 0);
    const std::string strInfo = ReadFile(kInfo);
    EXPECT_NE(strInfo.find("time_machine_share=\"\"\n"), std::string::npos) << strInfo;
    EXPECT_NE(strInfo.find("time_machine_share_map=\"tm\"\n"), std::string::npos) << strInfo;
    EXPECT_EQ(ServiceJournal(), (std::vector<std::string>{"S99avahi.sh restart"}));
}

TEST(AfpTimeMachine, Failures)
{
    LayInfo("time_machine_share=\"backup\"\n");
    EXPECT_EQ(ORVAAFPSetTimeMachine("a", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAAFPDelTimeMachine(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    // A failed settings write fails the hand-over and restarts nothing.
    FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf*", 1, EIO, 0);
    EXPECT_EQ(ORVAAFPSetTimeMachine("backup", "b2"), -1);
    EXPECT_EQ(ORVAAFPDelTimeMachine("backup"), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), "time_machine_share=\"backup\"\n");
    EXPECT_TRUE(ServiceJournal().empty());
}

// Another Time Machine share chosen while a rename or a delete of the old
// one has read the settings file, not yet written it: it waits for the
// hand-over and then stands, as when it comes after it.
TEST(AfpTimeMachine, ShareChosenBetweenTheReadAndTheWriteStands)
{
    const char kBefore[] = "runafp=\"yes\"\ntime_machine_share=\"backup\"\ntime_machine_share_map=\"backup\"\n";
    const struct {
        const char *szWhat;
        int (*pfnCall)();
        const char *szAfter;
    } cases[] = {
        {"rename", [] { return ORVAAFPSetTimeMachine("Backup", "Backups"); },
         "runafp=\"yes\"\ntime_machine_share=\"media\"\ntime_machine_share_map=\"Backups\"\n"},
        {"delete", [] { return ORVAAFPDelTimeMachine("Backup"); },
         "runafp=\"yes\"\ntime_machine_share=\"media\"\ntime_machine_share_map=\"backup\"\n"},
    };
    for (const auto &c : cases) {
        for (bool fAtOnce : {true, false}) {
            SCOPED_TRACE(std::string(c.szWhat) + (fAtOnce ? ", at once" : ", one after another"));
            LayInfo(kBefore);
            ServiceJournalClear();
            int written = -99;
            if (fAtOnce) {
                Gated writer([] { return OLIBCINFOSetKeyValue("time_machine_share", "media"); });
                ReleaseAfterCall("close", kInfo, 1, writer);
                EXPECT_EQ(c.pfnCall(), 0);
                EXPECT_TRUE(AfterCallActed());
                written = writer.Result();
            } else {
                EXPECT_EQ(c.pfnCall(), 0);
                written = OLIBCINFOSetKeyValue("time_machine_share", "media");
            }
            EXPECT_EQ(written, 0);
            EXPECT_EQ(ReadFile(kInfo), c.szAfter);
            EXPECT_EQ(ServiceJournal(), (std::vector<std::string>{"S99avahi.sh restart"}));
        }
    }
}

// The settings file's lock held elsewhere past its 5 seconds: the share
// cannot be read whole with its write, so every call fails, also one that
// would change nothing, and the file stays as it was.
TEST(AfpTimeMachine, SettingsLockHeldElsewhereFailsTheCall)
{
    const std::string before = "time_machine_share=\"backup\"\ntime_machine_share_map=\"backup\"\n";
    LayInfo(before);
    const struct {
        const char *szWhat;
        int (*pfnCall)();
    } cases[] = {
        {"rename", [] { return ORVAAFPSetTimeMachine("backup", "b2"); }},
        {"rename of another share", [] { return ORVAAFPSetTimeMachine("public", "public2"); }},
        {"set", [] { return ORVAAFPSetTimeMachine(nullptr, "b2"); }},
        {"delete", [] { return ORVAAFPDelTimeMachine("backup"); }},
        {"delete of another share", [] { return ORVAAFPDelTimeMachine("public"); }},
    };
    {
        LockHolder holder("lock_orvainfo", LOCK_EX);
        SleepSwitch(true, true);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.szWhat);
            OLIBCErrSet(0);
            EXPECT_EQ(c.pfnCall(), -1);
            EXPECT_EQ(OLIBCErrGet(), 0x0400u);
            EXPECT_EQ(ReadFile(kInfo), before);
        }
        SleepSwitch(false);
    }
    EXPECT_TRUE(ServiceJournal().empty());
    ASSERT_EQ(ORVAAFPSetTimeMachine("backup", "b2"), 0);
    EXPECT_EQ(ReadFile(kInfo), "time_machine_share=\"b2\"\ntime_machine_share_map=\"b2\"\n");
}

TEST(ServiceShareUpdate, LinksFollowTheName)
{
    LayInfo("");
    MountTmpfs("/volume1");
    MkdirP("/volume1/photo");
    MkdirP("/volume1/photo2");
    ASSERT_EQ(ORVAServiceLinkSet(ORVA_SERVICE_PHOTO, "/volume1/photo"), 0);

    ASSERT_EQ(ORVAServiceShareUpdate("photo", "photo2", "/volume1/photo2"), 0);
    EXPECT_EQ(LinkOf("/var/services/photo"), "<none>");

    ASSERT_EQ(ORVAServiceShareUpdate("x", "photo", "/volume1/photo2"), 0);
    EXPECT_EQ(LinkOf("/var/services/photo"), "/volume1/photo2");

    EXPECT_EQ(ORVAServiceShareUpdate(nullptr, "photo", "/volume1/photo"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAServiceShareUpdate("photo", "photo", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}
