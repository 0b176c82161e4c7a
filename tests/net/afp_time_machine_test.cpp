// Handing on and clearing the Time Machine share, and the service links that
// follow a share rename.
#include <errno.h>
#include <unistd.h>

#include <string>

#include "orva/afp.h"
#include "orva/error.h"
#include "orva/service.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/service_harness.h"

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
