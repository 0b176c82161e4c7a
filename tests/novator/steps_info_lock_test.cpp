// Steps that rewrite the appliance settings file hold its lock from their
// first read to their last rewrite: the upgrade run's configuration upgrade
// runs beside the appliance's own writers, whose changes must not be lost.
#include <sys/file.h>

#include <string>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/error.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

const char kInfo[] = "/etc/orvainfo.conf";

struct Case {
    const char *szStep;
    int (*pfnStep)(void);
    const char *szBefore;
    const char *szAfter;  // the step's own result, before the writer's key
    int result;
    int nthRewrite = 1;  // the rewrite of the settings file the writer meets
    // A writer of a key the step writes from its read lands after the
    // step's nth read of the file instead (0: "key" during a rewrite), and
    // the file after both.
    int nthRead = 0;
    const char *szKey = "key";
    const char *szValue = "value";
    const char *szFinal = nullptr;
};

const Case kCases[] = {
    {"UpdateMTUKey", UpdateMTUKey, "hostname=\"nas\"\nMTUValue=\"9000\"\n", "hostname=\"nas\"\neth0_mtu=\"9000\"\n", 0},
    {"UpdateNtpClientServerKeys", UpdateNtpClientServerKeys, "run_ntpd=\"yes\"\n",
     "run_ntp_client=\"yes\"\nrun_ntp_server=\"no\"\n", 0},
    {"UpdateTimezoneName", UpdateTimezoneName, "timezone=\"Ekaterinberg\"\n", "timezone=\"Ekaterinburg\"\n", 1},
    {"UpdateMoveDomainDNS", UpdateMoveDomainDNS, "hostname=\"nas\"\ndomain_dns=\"\"\n", "hostname=\"nas\"\n", 0},
    {"UpdateRemoveMailTestKey", UpdateRemoveMailTestKey, "eventtest=\"yes\"\nhostname=\"nas\"\n", "hostname=\"nas\"\n",
     0},
    // Its two language keys are written under the lock already: the writer
    // meets the removal of the Apple code page, the third rewrite.
    {"UpgradeCodePage", UpgradeCodePage, "hostname=\"nas\"\ncodepage_apple=\"x\"\n",
     "hostname=\"nas\"\ncodepage=\"enu\"\ncodepage_mediaservice=\"enu\"\n", 0, 3},
    {"MigrateCheckInfoMaxLanPort", MigrateCheckInfoMaxLanPort, "hostname=\"nas\"\n",
     "hostname=\"nas\"\nmaxlanport=\"2\"\n", 0},
    {"UpdateAddRunTelnetInOrvainfo", UpdateAddRunTelnetInOrvainfo, "telnet=\"yes\"\nhostname=\"nas\"\n",
     "hostname=\"nas\"\nruntelnet=\"yes\"\n", 0},
    {"UpdateHttpsSetting", UpdateHttpsSetting, "runHTTPS=\"yes\"\n", "runHTTPS=\"yes\"\nrunWebHTTPS=\"yes\"\n", 0, 1,
     1, "runWebHTTPS", "no", "runHTTPS=\"yes\"\nrunWebHTTPS=\"no\"\n"},
    // The writer narrows the range once both ports are read.
    {"UpdateFTPPassivePortRange", UpdateFTPPassivePortRange, "ftplowport=\"50000\"\nftphighport=\"60000\"\n",
     "ftplowport=\"50000\"\nftphighport=\"50127\"\n", 0, 1, 2, "ftphighport", "50100",
     "ftplowport=\"50000\"\nftphighport=\"50100\"\n"},
    // The community made is the step's own; the one stored meanwhile stays.
    {"UpdateSnmpdConf", UpdateSnmpdConf, "runsnmpd=\"no\"\n", nullptr, 0, 1, 1, "novator_snmp_community",
     "Writer0123456789", "runsnmpd=\"no\"\nnovator_snmp_community=\"Writer0123456789\"\n"},
};

void LayFixtures(const Case &c)
{
    WriteFile(kInfo, c.szBefore, 0644);
    WriteFile("/etc.defaults/orvainfo.conf", "maxlanport=\"2\"\n", 0644);
    WriteFile("/etc/inetd.conf", "telnet\tstream\ttcp\tnowait\troot\t/usr/sbin/telnetd\ttelnetd\n", 0644);
    MkdirP("/usr/orva/etc");
}

}  // namespace

// Another writer's setting landing while the step's first rewrite has its
// new file written, not yet in place, or between the step's read of a key
// and its write from it, waits for the step and stands; one after another
// the same.
TEST(StepsInfoLock, SettingsWriteDuringAStepStands)
{
    for (const Case &c : kCases) {
        for (bool fAtOnce : {true, false}) {
            SCOPED_TRACE(std::string(c.szStep) + (fAtOnce ? ", at once" : ", one after another"));
            LayFixtures(c);
            auto write = [&c] { return OLIBCINFOSetKeyValue(c.szKey, c.szValue); };
            int written = -99;
            if (fAtOnce) {
                Gated writer(write);
                if (c.nthRead > 0) {
                    ReleaseAfterCall("close", kInfo, c.nthRead, writer);
                } else {
                    ReleaseAfterCall("fsync", std::string(kInfo) + ".orva-rewrite-*", c.nthRewrite, writer);
                }
                EXPECT_EQ(c.pfnStep(), c.result);
                EXPECT_TRUE(AfterCallActed());
                written = writer.Result();
            } else {
                EXPECT_EQ(c.pfnStep(), c.result);
                written = write();
            }
            EXPECT_EQ(written, 0);
            EXPECT_EQ(ReadFile(kInfo),
                      c.szFinal != nullptr ? std::string(c.szFinal) : std::string(c.szAfter) + "key=\"value\"\n");
        }
    }
}

// The lock held elsewhere past its 5 seconds: each step fails and leaves
// the file as it was, for the next run.
TEST(StepsInfoLock, LockHeldElsewhereFailsTheStep)
{
    // A stored password in the current form, which the re-encryption marks
    // done.
    WriteFile(kInfo, "eventpass=\"secret\"\n", 0644);
    ASSERT_EQ(UpdateEventPassCrypted(), 0);
    const std::string crypted = ReadFile(kInfo);
    struct Held {
        const char *szStep;
        int (*pfnStep)(void);
        std::string info;
    } const steps[] = {
        {"UpgradeBondMTUKey", UpgradeBondMTUKey, "eth0_mtu=\"9000\"\n"},
        {"UpdateNtpToNtpd", UpdateNtpToNtpd, "run_ntpdate=\"yes\"\n"},
        {"UpdateEventPassCrypted", UpdateEventPassCrypted, "eventpass=\"secret\"\n"},
        {"UpdateReEncryptEventPass", UpdateReEncryptEventPass, crypted},
        {"UpdateDefaultFanSpeedType", UpdateDefaultFanSpeedType, "fan_config_type_internal=\"low\"\n"},
    };
    LockHolder holder("lock_orvainfo", LOCK_EX);
    SleepSwitch(true, true);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.szStep);
        LayFixtures(c);
        OLIBCErrSet(0);
        EXPECT_EQ(c.pfnStep(), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0400u);
        EXPECT_EQ(ReadFile(kInfo), c.szBefore);
    }
    for (const Held &h : steps) {
        SCOPED_TRACE(h.szStep);
        WriteFile(kInfo, h.info, 0644);
        EXPECT_EQ(h.pfnStep(), -1);
        EXPECT_EQ(ReadFile(kInfo), h.info);
    }
}
