// The FTP write-only switch of the file-server configuration.
#include <dirent.h>
#include <errno.h>
#include <sys/file.h>

#include <string>
#include <utility>
#include <vector>

#include "../share/share_test_util.h"
#include "novator/updt.h"
#include "sandbox/harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

const char kSmbConf[] = "/usr/orva/etc/smb.conf";

const char kGlobal[] = "[global]\n\tworkgroup = WORKGROUP\n\tserver string = nas\n";

// Names beside smb.conf other than smb.conf itself.
std::vector<std::string> Leftovers()
{
    std::vector<std::string> v;
    if (DIR *pDir = opendir("/usr/orva/etc")) {
        while (dirent *pEnt = readdir(pDir)) {
            const std::string name = pEnt->d_name;
            if (name.rfind("smb.conf", 0) == 0 && name != "smb.conf") {
                v.push_back(name);
            }
        }
        closedir(pDir);
    }
    return v;
}

}  // namespace

TEST(StepFtpWriteOnly, SwitchBecomesTheThreeDisableSwitches)
{
    grouptest::SetUpGroups();
    sharetest::WriteDefaults();
    MkdirP("/volume1/docs");
    MkdirP("/volume1/pub");
    const std::string before = std::string(kGlobal) +
                               "[docs]\n\tcomment = ftp write only yes please\n\tpath = /volume1/docs\n"
                               "\tftp write only=yes\n\tread only = no\n"
                               "[pub]\n\tpath = /volume1/pub\n\tftp write only = no\r\n\tguest ok = yes\n"
                               "# ftp write only = yes\n";
    WriteFile(kSmbConf, before, 0644);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateConvertFTPWriteOnly(), 0);
    const std::string after = std::string(kGlobal) +
                              "[docs]\n\tcomment = ftp write only yes please\n\tpath = /volume1/docs\n"
                              "\tftp disable list=yes\n\tftp disable modify=yes\n\tftp disable download=yes\n"
                              "\tread only = no\n"
                              "[pub]\n\tpath = /volume1/pub\n\tguest ok = yes\n"
                              "# ftp write only = yes\n";
    EXPECT_EQ(ReadFile(kSmbConf), after);
    EXPECT_EQ(FileMode(kSmbConf), 0644u);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateConvertFTPWriteOnly, err: 0"));
    // The share library reads the three switches back as one set.
    unlink(ORVA_SHAREDB_PATH);
    for (const auto &[name, ftpDisable] : {std::pair{"docs", 7}, std::pair{"pub", 0}}) {
        ORVASHARE *pShare = nullptr;
        ASSERT_EQ(ORVAShareGet(name, &pShare), 0) << name;
        EXPECT_EQ(pShare->ftpDisable, ftpDisable) << name;
        ORVAShareFree(pShare);
    }
    if (sharetest::TestparmAvailable()) {
        const auto shares = sharetest::Testparm(kSmbConf);
        EXPECT_EQ(shares.size(), 2u);
        EXPECT_EQ(shares.at("docs").path, "/volume1/docs");
        EXPECT_EQ(shares.at("pub").guestOk, "Yes");
    } else {
        GTEST_LOG_(INFO) << "testparm (package samba-common-bin) missing: smb.conf not checked by it";
    }

    // A second run keeps its own output.
    EXPECT_EQ(UpdateConvertFTPWriteOnly(), 0);
    EXPECT_EQ(ReadFile(kSmbConf), after);

    // The new file cannot be written or put in place: the old stays whole.
    for (FkOp op : {FK_OP_FLUSH, FK_OP_RENAME}) {
        WriteFile(kSmbConf, before, 0644);
        FaultAdd(op, "/usr/orva/etc/smb.conf.*", 1, EIO, 0);
        mark = SyslogMark();
        EXPECT_EQ(UpdateConvertFTPWriteOnly(), -1) << op;
        FaultClearAll();
        EXPECT_EQ(ReadFile(kSmbConf), before) << op;
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << op;
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateConvertFTPWriteOnly, err: -1"));
    }

    // No file.
    unlink(kSmbConf);
    mark = SyslogMark();
    EXPECT_EQ(UpdateConvertFTPWriteOnly(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to open /usr/orva/etc/smb.conf (No such file or "
                                "directory)"));
    EXPECT_FALSE(FileExists(kSmbConf));
}

TEST(StepFtpWriteOnly, SambaLockHeldElsewhereChangesNothing)
{
    // The share tools rewrite smb.conf under this lock: a change made
    // beside them would be lost to theirs, or theirs to it.
    const std::string before = std::string(kGlobal) + "[docs]\n\tpath = /volume1/docs\n\tftp write only = yes\n";
    WriteFile(kSmbConf, before, 0644);
    LockHolder holder("lock_smb", LOCK_EX);
    const size_t mark = SyslogMark();
    SleepSwitch(true, true);
    // In a child that is killed after a while: a wait inside flock would
    // otherwise hold the case as it would hold the boot.
    int result = 0;
    EXPECT_TRUE(ReturnsWithin(20, [] { return UpdateConvertFTPWriteOnly(); }, &result));
    EXPECT_EQ(result, -1);
    // The step's own 30 seconds, as 50 ms retries.
    EXPECT_EQ(SkippedMs(), 30000u);
    SleepSwitch(false);
    holder.Release();
    EXPECT_EQ(ReadFile(kSmbConf), before);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to open /usr/orva/etc/smb.conf (lock_smb busy)"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateConvertFTPWriteOnly, err: -1"));
}
