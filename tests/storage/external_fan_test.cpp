// The fan table of the model and the fan-mode setting.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../../sdk/storage/external/external_fan_model_table.h"
#include "orva/conf.h"
#include "orva/storage.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Two things are tested: the fan type worked out from the defaults file, and the fan mode, which
// is stored in the settings file and then announced by a signal to the process named in the pid
// file. StartDaemon and DaemonEndedBy work as a pair, the first forking a child and publishing its
// pid, the second reaping it and telling which signal ended it. Because storing comes before
// signalling, a missing daemon yields -1 with the new setting already in place.
const char kDefaults[] = "/etc.defaults/orvainfo.conf";

// Sets the dual-mode key to "yes", the case in which the unique name decides the type. The whole
// file is replaced, so calls do not affect one another.
int TypeFor(const std::string &unique)
{
    WriteFile(kDefaults, "support_fan_adjust_dual_mode=\"yes\"\nunique=\"" + unique + "\"\n");
    return ORVAFanTypeCheck();
}

// A stand-in environment daemon: waits for a signal, which ends it.
pid_t StartDaemon()
{
    pid_t pid = fork();
    // The child must not leave this loop, or it would run the rest of the test as a second
    // process.
    if (pid == 0) {
        for (;;) {
            pause();
        }
    }
    WriteFile("/var/run/envmond.pid", std::to_string(pid) + "\n");
    return pid;
}

// Waits until the child ends and returns the signal that ended it, or -1 if it exited by itself.
int DaemonEndedBy(pid_t pid)
{
    int ws = 0;
    EXPECT_EQ(waitpid(pid, &ws, 0), pid);
    return WIFSIGNALED(ws) ? WTERMSIG(ws) : -1;
}

}  // namespace

TEST(FanTypeCheck, DualModeKey)
{
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAFanTypeCheck(), 0);  // no defaults file
    EXPECT_TRUE(SyslogHas(mark, "external_fan_type_check:<digits> Cannot find the key SZK_SUPPORT_DUAL_MODE in the "
                                "SZF_DEF_ORVAINFO"));
    WriteFile(kDefaults, "unique=\"orvatech_powerpc_x1\"\n");
    // A missing key gives 1 and "no" gives 2, although this same platform gives 3 once the key is
    // "yes".
    EXPECT_EQ(ORVAFanTypeCheck(), 1);
    WriteFile(kDefaults, "support_fan_adjust_dual_mode=\"no\"\nunique=\"orvatech_powerpc_x1\"\n");
    EXPECT_EQ(ORVAFanTypeCheck(), 2);
}

TEST(FanTypeCheck, ByPlatformAndModel)
{
    EXPECT_EQ(TypeFor("orvatech_powerpc_any"), 3);
    EXPECT_EQ(TypeFor("orvatech_ppc824x_any"), 3);
    EXPECT_EQ(TypeFor("orvatech_x86_any"), 4);
    // Walks the library's own table: each listed model gives 3, another model on the same platform
    // 4.
    for (size_t i = 0; i < g_nFanOlderModels; i++) {
        const ORVAFanOlderModels &row = g_rgFanOlderModels[i];
        for (size_t j = 0; j < row.nModels; j++) {
            EXPECT_EQ(TypeFor(std::string("orvatech_") + row.szPlatform + "_" + row.rgszModels[j]), 3)
                << row.rgszModels[j];
        }
        EXPECT_EQ(TypeFor(std::string("orvatech_") + row.szPlatform + "_othermodel"), 4) << row.szPlatform;
    }
    // The loop would pass just as well over a shortened table, so the sizes are pinned here and
    // change with it.
    EXPECT_EQ(g_nFanOlderModels, 2u);
    EXPECT_EQ(g_rgFanOlderModels[0].nModels, 3u);
    EXPECT_EQ(g_rgFanOlderModels[1].nModels, 4u);
}

TEST(FanTypeCheck, BadUnique)
{
    // The name needs exactly three parts joined by "_", the first being "orvatech". Two parts,
    // four parts or another prefix are logged, and the type falls back to 4.
    struct Case {
        const char *szUnique;
        const char *szLog;
    } const cases[] = {
        {"orvatech_powerpc", "external_fan_type_check:<digits> Cannot get the correct unique"},
        {"orvatech_powerpc_x_y", "external_fan_type_check:<digits> Cannot get the correct unique"},
        {"other_powerpc_x", "external_fan_type_check:<digits> Not correct unique key"},
    };
    for (const Case &c : cases) {
        size_t mark = SyslogMark();
        EXPECT_EQ(TypeFor(c.szUnique), 4) << c.szUnique;
        EXPECT_TRUE(SyslogHas(mark, c.szLog)) << c.szUnique;
    }
    WriteFile(kDefaults, "support_fan_adjust_dual_mode=\"yes\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAFanTypeCheck(), 4);
    EXPECT_TRUE(SyslogHas(mark, "external_fan_type_check:<digits> No key named unique in "
                                "[/etc.defaults/orvainfo.conf]"));
}

TEST(FanConfigSet, StoresTheSettingAndSignalsTheDaemon)
{
    // Modes 0 to 2 set the internal fan's key and send 46; modes 3 and 4 set the ebox key and send
    // 48.
    struct Case {
        int mode;
        const char *szLine;
        int sig;
    } const cases[] = {
        {0, "fan_config_type_internal=\"high\"\n", 46},
        {1, "fan_config_type_internal=\"low\"\n", 46},
        {2, "fan_config_type_internal=\"low_stop\"\n", 46},
        {3, "fan_config_type_ebox=\"high\"\n", 48},
        {4, "fan_config_type_ebox=\"low\"\n", 48},
    };
    for (const Case &c : cases) {
        // Rewritten in each round so that a row sees only its own line; the hostname line shows
        // that other settings survive.
        WriteFile("/etc/orvainfo.conf", "hostname=\"nas\"\n");
        pid_t pid = StartDaemon();
        EXPECT_EQ(ORVAFanConfigSet(c.mode), 0) << c.mode;
        EXPECT_EQ(DaemonEndedBy(pid), c.sig) << c.mode;
        EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), std::string("hostname=\"nas\"\n") + c.szLine) << c.mode;
    }
}

// Another writer of the settings file landing while the setting's new file
// is written, not yet in place, waits for it: both stand.
TEST(FanConfigSet, SettingsWriteDuringItsRewriteStands)
{
    WriteFile("/etc/orvainfo.conf", "hostname=\"nas\"\n");
    pid_t pid = StartDaemon();
    Gated writer([] { return OLIBCINFOSetKeyValue("key", "value"); });
    ReleaseAfterCall("fsync", "/etc/orvainfo.conf.orva-rewrite-*", 1, writer);
    EXPECT_EQ(ORVAFanConfigSet(1), 0);
    // Without this check the test could pass with the two writes never having overlapped.
    EXPECT_TRUE(AfterCallActed());
    EXPECT_EQ(writer.Result(), 0);
    EXPECT_EQ(DaemonEndedBy(pid), 46);
    // The order is the proof: "key" follows the fan line, so the second writer worked from the
    // finished file and neither change was lost.
    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "hostname=\"nas\"\nfan_config_type_internal=\"low\"\nkey=\"value\"\n");
}

TEST(FanConfigSet, Failures)
{
    WriteFile("/etc/orvainfo.conf", "hostname=\"nas\"\n");
    // Modes run from 0 to 4; others are refused before the file is touched.
    EXPECT_EQ(ORVAFanConfigSet(5), -1);
    EXPECT_EQ(ORVAFanConfigSet(-1), -1);
    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "hostname=\"nas\"\n");

    // A daemon that is gone cannot be told.
    pid_t pid = StartDaemon();
    kill(pid, SIGKILL);
    // The killed child has to be reaped, because a signal to a process not yet waited for still
    // succeeds. The pid file keeps naming it.
    DaemonEndedBy(pid);
    EXPECT_EQ(ORVAFanConfigSet(3), -1);
    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "hostname=\"nas\"\nfan_config_type_ebox=\"high\"\n");

    // A file that cannot be rewritten.
    FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf*", 1, 5, 0);
    // The new content never takes the old file's place. The daemon is still gone, so it is the
    // unchanged file, without a "low" line, that sets this case apart from the one before.
    EXPECT_EQ(ORVAFanConfigSet(1), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "hostname=\"nas\"\nfan_config_type_ebox=\"high\"\n");
}
