// The migration steps of a move between models and the power-schedule step:
// the old system's settings against the new model's, the domain leave, the
// old power-on keys and power-off crontab line.
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../share/share_test_util.h"
#include "migration_fixture.h"
#include "novator/updt.h"
#include "orva/power.h"
#include "sandbox/domain_harness.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/service_harness.h"
#include "sandbox/sleep_harness.h"
#include "step_passes.h"

using namespace orvatest;
using namespace novatortest;

namespace {

// The steps take no arguments and work on fixed absolute paths, so the tests lay and read files at
// those same places. kInfo holds the settings the steps change, kDefaults the factory settings of
// the new model that they consult; the two differ only in directory.
const char kInfo[] = "/etc/orvainfo.conf";
const char kDefaults[] = "/etc.defaults/orvainfo.conf";
const char kSmbConf[] = "/usr/orva/etc/smb.conf";
const char kSched[] = "/etc/power_sched.conf";
const char kEth0[] = "/etc/sysconfig/network-scripts/ifcfg-eth0";

// The first value of a key of a settings file, quotes dropped; "<absent>".
std::string Key(const std::string &file, const std::string &key)
{
    // A missing file is read as empty text, so it gives "<absent>" just like a file without the
    // key.
    const std::string text = FileExists(file) ? ReadFile(file) : "";
    // The "=" belongs to the search text, so a key that is only the beginning of a longer one does
    // not match: "auto_poweron_enable" would not find "auto_poweron_enable1=".
    const std::string head = key + "=";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text; the step to end + 1 then lies
        // past the size and ends the loop.
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        // rfind with position 0 can match only at the start of the line, so an indented or
        // commented-out key is passed over.
        if (line.rfind(head, 0) == 0) {
            std::string value = line.substr(head.size());
            // The size check comes first because front() and back() need a non-empty string, and
            // it leaves a value that is one lone quote as it stands. An empty value returns "",
            // which stays distinct from "<absent>".
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
        at = end + 1;
    }
    return "<absent>";
}

// testparm's value of a [global] parameter, defaults included.
std::string GlobalParameter(const std::string &name)
{
    std::string out;
    // The exit status is not looked at: a run that prints nothing gives "", and the caller's
    // comparison then fails.
    RunProgram({"/usr/bin/testparm", "-s", "--section-name=global", "--parameter-name=" + name, kSmbConf}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    // Only the last line counts once the trailing newlines and blanks are cut, so "note\nUSER\n"
    // gives "USER".
    const size_t nl = out.rfind('\n');
    return nl == std::string::npos ? out : out.substr(nl + 1);
}

// Reads one section back through the power library rather than from the file text: 0 is the
// power-on section, 1 the power-off section. A negative count becomes an empty list, so a failed
// read and an empty section look alike to the callers.
std::vector<POWER_SCHED_ENTRY> Section(int iSection)
{
    POWER_SCHED_ENTRY rg[8];
    const int n = ORVAPowerScheduleGet(iSection, 8, rg);
    return n < 0 ? std::vector<POWER_SCHED_ENTRY>{} : std::vector<POWER_SCHED_ENTRY>(rg, rg + n);
}

// Puts entries into one string so that a single comparison covers count, order and every value.
// Each reads {enabled days hour:minute} without zero padding, so five past eight shows as 8:5; no
// entries give "".
std::string Show(const std::vector<POWER_SCHED_ENTRY> &v)
{
    std::string s;
    for (const POWER_SCHED_ENTRY &e : v) {
        s += "{" + std::to_string(e.enabled) + " " + std::to_string(e.days) + " " + std::to_string(e.hour) + ":" +
             std::to_string(e.minute) + "}";
    }
    return s;
}

// Meets both conditions the power step asks for, the key in the factory settings and the BIOS
// answer; UnsupportedBoardIsAFailure breaks them one at a time. It replaces the whole factory
// settings file, so anything else needed there must be written afterwards.
void PowerSupported()
{
    WriteFile(kDefaults, "support_auto_poweron=\"yes\"\n");
    BiosDevice();
    BiosAnswer(3, 1);
}

}  // namespace

// ---- configured -------------------------------------------------------------

TEST(MigrateSetConfigureToNo, MarkersKeepTheSetup)
{
    // Either marker file alone is enough to keep "configured" at "yes"; the markers are empty, so
    // only their presence can matter.
    struct Case {
        const char *szMarker;  // nullptr: none
        const char *szConfigured;
    } const cases[] = {
        {nullptr, "no"},
        {"/.WEBINST_OK", "yes"},
        {"/.GRINST_OK", "yes"},
    };
    for (const Case &c : cases) {
        WriteFile(kInfo, "configured=\"yes\"\nhostname=\"nas\"\n");
        // Both markers go before each case, or the one laid for the previous case would still
        // protect the setup.
        unlink("/.WEBINST_OK");
        unlink("/.GRINST_OK");
        if (c.szMarker != nullptr) {
            WriteFile(c.szMarker, "");
        }
        // The mark is taken before the step so that the search covers only what this run logs, not
        // the same message from an earlier case.
        const size_t mark = SyslogMark();
        EXPECT_EQ(MigrateSetConfigureToNo(), 0);
        EXPECT_EQ(Key(kInfo, "configured"), c.szConfigured) << (c.szMarker ? c.szMarker : "no marker");
        EXPECT_EQ(Key(kInfo, "hostname"), "nas");
        // With a marker the step still returns 0, so the missing success line is what tells a
        // skipped write from a done one.
        EXPECT_EQ(SyslogHas(mark, "novator_lib:<digits> [MigrateSetConfigureToNo] Success to set 'configured' of "
                                  "/etc/orvainfo.conf to no"),
                  c.szMarker == nullptr);
    }
}

// The settings file is replaced by a rename, so failing that rename must leave the old content in
// place and turn the step's result into -1.
TEST(MigrateSetConfigureToNo, AFailedWriteIsAFailure)
{
    WriteFile(kInfo, "configured=\"yes\"\n");
    const size_t mark = SyslogMark();
    FaultAdd(FK_OP_RENAME, "/etc/orvainfo.conf*", 1, EIO, 0);
    EXPECT_EQ(MigrateSetConfigureToNo(), -1);
    FaultClearAll();
    EXPECT_EQ(Key(kInfo, "configured"), "yes");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> [MigrateSetConfigureToNo] Failed to set 'configured' of "
                                "/etc/orvainfo.conf to no"));
}

// ---- event logs ---------------------------------------------------------------

TEST(MigrateCheckOrvaLog, KeptOnlyWhenByteOrderAndAlignmentAgree)
{
    // This machine is little-endian; the running database answers 8.
    struct Case {
        // In the logged pair 1 means same, 0 different and -1 that there was nothing old to
        // compare. Only 1 and 1 keeps the logs.
        const char *szEndian;  // "" with szAlign "": no old settings at all
        const char *szAlign;
        bool fKept;
        const char *szLog;
        // False takes pg_controldata away. The old alignment is still known then, so the log says
        // align: 0 and not -1: 8 is compared with a failed reading of -1.
        bool fRunningTool = true;
    } const cases[] = {
        {"little", "8", true,
         "novator_lib:<digits> [MigrateCheckOrvaLog] Endian and Alignment of platforms are the same !! Preserve old "
         "syslog file."},
        {"big", "8", false,
         "novator_lib:<digits> [MigrateCheckOrvaLog] Endian or Alignment of platforms are not the same !! Clean old "
         "syslog file (endian: 0, align: 1)."},
        {"little", "4", false,
         "novator_lib:<digits> [MigrateCheckOrvaLog] Endian or Alignment of platforms are not the same !! Clean old "
         "syslog file (endian: 1, align: 0)."},
        {"", "", false,
         "novator_lib:<digits> [MigrateCheckOrvaLog] Endian or Alignment of platforms are not the same !! Clean old "
         "syslog file (endian: -1, align: -1)."},
        // The running database's alignment cannot be had: counted different.
        {"little", "8", false,
         "novator_lib:<digits> [MigrateCheckOrvaLog] Endian or Alignment of platforms are not the same !! Clean old "
         "syslog file (endian: 1, align: 0).",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.szEndian) + "/" + c.szAlign);
        // Without this the case with no old settings would find those laid for the case before it.
        RunProgram({"/bin/rm", "-rf", "/.old_patch_info"});
        if (c.szEndian[0] != '\0') {
            LayOldSystem(c.szEndian, c.szAlign);
        } else {
            // LayOldSystem is not called in this case, so the running database's answer of 8 is
            // supplied here; only the old side is missing then.
            FakeProgram pg;
            pg.out = "8\n";
            InstallFakeProgram("/usr/orva/pgsql/bin/pg_controldata", pg);
        }
        if (!c.fRunningTool) {
            // This has to follow the laying above, which would otherwise put the program back.
            unlink("/usr/orva/pgsql/bin/pg_controldata");
        }
        LayEventLogs();
        // The update log lies beside the event logs but is not one of them, and its content must
        // survive even when the event logs are cleaned.
        WriteFile("/var/log/orvaupdate.log", "upgrade\n");
        const size_t mark = SyslogMark();
        EXPECT_EQ(MigrateCheckOrvaLog(), 0);
        EXPECT_TRUE(SyslogHas(mark, c.szLog));
        for (const std::string &path : kEventLogFiles) {
            EXPECT_EQ(FileExists(path), c.fKept) << path;
            if (!c.fKept) {
                EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> unlink [" + path + "]"));
            }
        }
        EXPECT_EQ(ReadFile("/var/log/orvaupdate.log"), "upgrade\n");
        if (c.szEndian[0] != '\0') {
            // The byte order is logged as a number, 1 for big and 2 for little. "big" therefore
            // logs 1 against 2 and counts as different, "little" logs 2 against 2.
            EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> (IsSameEndian) orginal endian: ") +
                                            (std::string(c.szEndian) == "big" ? "1" : "2") + ", new endian: 2"));
            EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> (IsSameMaxAlign) org alignment: ") +
                                            c.szAlign + "(x86), new alignment: " + (c.fRunningTool ? "8" : "-1")));
        } else {
            // Without old settings both byte orders are logged as -1, though this machine's own is
            // known, and the alignment comparison logs nothing at all.
            EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> (IsSameEndian) orginal endian: -1, new endian: -1"));
            EXPECT_FALSE(SyslogHas(mark, "novator_lib:<digits> (IsSameMaxAlign)<any>"));
        }
    }
}

// ---- domain -------------------------------------------------------------------

TEST(MigrateCheckDomainConf, SkippedWhenSupportedOrNoMember)
{
    // The domain is left only by a member on a model without support. These are the three other
    // combinations, each of which must return 0 and change nothing.
    struct Case {
        // "Yes" and "yes" both count as support here, unlike the value of support_auto_poweron,
        // where the case of the letters matters.
        const char *szSupport;
        const char *szSecurity;
        // The last case needs "no" here: a non-member without support whose keys still say "yes"
        // is what an interrupted leave looks like, and LeaveCutBeforeItsKeysIsFinished expects
        // that to be finished, not skipped.
        const char *szKeys;  // domainjoined and enableduserhome
        const char *szLog;
    } const cases[] = {
        {"Yes", "ads", "yes", "(is_support: 1, is_enabled: 1)"},
        {"yes", "user", "yes", "(is_support: 1, is_enabled: 0)"},
        {"no", "user", "no", "(is_support: 0, is_enabled: 0)"},
    };
    for (const Case &c : cases) {
        LayDomainMemberWithoutSupport();
        DomainMember m;
        m.security = c.szSecurity;
        WriteDomainMember(m);
        // The old text is read and written back with the new line because WriteFile replaces the
        // file and would drop what the fixture laid.
        WriteFile(kDefaults, ReadFile(kDefaults) + "supportdomain=\"" + c.szSupport + "\"\n");
        WriteFile(kInfo, ReadFile(kInfo) + "domainjoined=\"" + c.szKeys + "\"\nenableduserhome=\"" + c.szKeys + "\"\n");
        const std::string conf = ReadFile(kSmbConf);
        // Cleared after the laying, so that an entry found later can only come from the step.
        ServiceJournalClear();
        const size_t mark = SyslogMark();
        EXPECT_EQ(MigrateCheckDomainConf(), 0) << c.szLog;
        EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> [MigrateCheckDomainConf] Skip removing domain "
                                                "config ") +
                                        c.szLog));
        EXPECT_TRUE(ServiceJournal().empty());
        EXPECT_EQ(ReadFile(kSmbConf), conf);
        EXPECT_EQ(Key(kInfo, "domainjoined"), c.szKeys);
        EXPECT_EQ(Key(kInfo, "enableduserhome"), c.szKeys);
    }
}

// The one combination that acts: security names a domain, the model does not support one. Samba
// must be stopped and started, both keys turned to "no" and nsswitch.conf brought back to plain
// files.
TEST(MigrateCheckDomainConf, MemberWithoutSupportLeaves)
{
    LayDomainMemberWithoutSupport();
    const size_t mark = SyslogMark();
    EXPECT_EQ(MigrateCheckDomainConf(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> [MigrateCheckDomainConf] Success to removing config of domain"));
    const std::vector<std::string> journal = ServiceJournal();
    // Only the presence of the two calls is checked, not their order.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "S80samba.sh stop"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "S80samba.sh start"), journal.end());
    EXPECT_EQ(Key(kInfo, "domainjoined"), "no");
    EXPECT_EQ(Key(kInfo, "enableduserhome"), "no");
    EXPECT_EQ(ReadFile("/etc/nsswitch.conf"), "passwd: files\nshadow: files\ngroup: files\nhosts: files\n");
    // GTEST_SKIP returns from the test, so the checks that need no testparm stand before it and
    // still run on a machine without the program.
    if (!sharetest::TestparmAvailable()) {
        GTEST_SKIP() << "testparm (samba-common-bin) is not installed";
    }
    sharetest::Testparm(kSmbConf);
    // testparm fills in defaults, so this shows the value in force and not that smb.conf spells it
    // out.
    EXPECT_EQ(GlobalParameter("security"), "USER");
    EXPECT_EQ(GlobalParameter("workgroup"), "WORKGROUP");
}

// When smb.conf cannot be replaced, the keys must not change either, or the settings would deny a
// membership that smb.conf still states.
TEST(MigrateCheckDomainConf, FailedLeaveKeepsTheMembership)
{
    LayDomainMemberWithoutSupport();
    const std::string conf = ReadFile(kSmbConf);
    const size_t mark = SyslogMark();
    // smb.conf cannot be rewritten into the workgroup form.
    FaultAdd(FK_OP_RENAME, "/usr/orva/etc/smb.conf.*", 1, EIO, 0);
    EXPECT_EQ(MigrateCheckDomainConf(), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to clear domain info, errno=[0x<any>]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> [MigrateCheckDomainConf] Failed to removing config of domain"));
    EXPECT_EQ(ReadFile(kSmbConf), conf);
    EXPECT_EQ(Key(kInfo, "domainjoined"), "yes");
    EXPECT_EQ(Key(kInfo, "enableduserhome"), "yes");
}

// The leave writes smb.conf before the settings keys, so a failure between them leaves the two
// disagreeing. Running the step again must reach the same bytes as a leave that was never cut.
TEST(MigrateCheckDomainConf, LeaveCutBeforeItsKeysIsFinished)
{
    LayDomainMemberWithoutSupport();
    // An assertion, because the files this run leaves are the reference for everything below.
    ASSERT_EQ(MigrateCheckDomainConf(), 0);
    const std::vector<std::string> paths = {kInfo, kSmbConf, "/etc/nsswitch.conf"};
    std::vector<std::string> whole;
    for (const std::string &path : paths) {
        whole.push_back(ReadFile(path));
    }
    // Cut at the first and at the second write of the settings file:
    // smb.conf names the workgroup already, and the next run sees no member.
    for (unsigned nth : {1u, 2u}) {
        // Laid anew for each cut, since the round before ended with the domain already left.
        LayDomainMemberWithoutSupport();
        FaultAdd(FK_OP_RENAME, "/etc/*orvainfo*", nth, EIO, 0);
        EXPECT_EQ(MigrateCheckDomainConf(), -1) << nth;
        FaultClearAll();
        // Marked after the failed run, so the success line must come from the second one.
        const size_t mark = SyslogMark();
        EXPECT_EQ(MigrateCheckDomainConf(), 0) << nth;
        EXPECT_TRUE(
            SyslogHas(mark, "novator_lib:<digits> [MigrateCheckDomainConf] Success to removing config of domain"));
        for (size_t i = 0; i < paths.size(); i++) {
            EXPECT_EQ(ReadFile(paths[i]), whole[i]) << nth << " " << paths[i];
        }
    }
}

// Another holder of the settings lock must make the step give up with an error after a bounded
// wait, with both keys as they were.
TEST(MigrateCheckDomainConf, SettingsLockHeldElsewhereIsAFailure)
{
    LayDomainMemberWithoutSupport();
    // An exclusive lock shuts out shared and exclusive takers alike, so every attempt by the step
    // has to wait.
    LockHolder holder("lock_orvainfo", LOCK_EX);
    const size_t mark = SyslogMark();
    // Both lock waits count their 5 seconds in retries: skipping the
    // retries' sleeps keeps the count and spares the case the ten seconds.
    SleepSwitch(true, true);
    EXPECT_EQ(MigrateCheckDomainConf(), -1);
    const uint64_t waitedMs = SkippedMs();
    SleepSwitch(false);
    holder.Release();
    // The settings writer behind the joined state waits out its lock, then
    // the step's own lock its 5 seconds.
    EXPECT_EQ(waitedMs, 10000u);
    EXPECT_EQ(Key(kInfo, "domainjoined"), "yes");
    EXPECT_EQ(Key(kInfo, "enableduserhome"), "yes");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> set domain config fail, errno=[0x<any>]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> failed to lock /etc/orvainfo.conf, errno=[0x<any>]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> [MigrateCheckDomainConf] Failed to removing config of domain"));
}

// ---- maxlanport, wireless -------------------------------------------------------

TEST(MigrateCheckInfoMaxLanPort, CopiedFromTheFactorySettings)
{
    WriteFile(kDefaults, "maxlanport=\"2\"\n");
    WriteFile(kInfo, "hostname=\"nas\"\nmaxlanport=\"4\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(MigrateCheckInfoMaxLanPort(), 0);
    // The whole file is compared, which also shows that the value changes from 4 to 2 in its own
    // line and the hostname line stays.
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nmaxlanport=\"2\"\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> [MigrateCheckInfoMaxLanPort] Success !"));

    // Factory settings without the key are a failure, and the 2 copied by the first half must
    // survive it rather than be emptied or removed.
    WriteFile(kDefaults, "hostname=\"nas\"\n");
    mark = SyslogMark();
    EXPECT_EQ(MigrateCheckInfoMaxLanPort(), -1);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nmaxlanport=\"2\"\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> [MigrateCheckInfoMaxLanPort] failed to get maxlanport from "
                                "/etc.defaults/orvainfo.conf errno=[0x<any>:<digits>]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> [MigrateCheckInfoMaxLanPort] Failed !"));
}

TEST(MigrateRemoveWifiConf, FilesGoOnlyWithoutWirelessSupport)
{
    // The last case shows that absent files are no error: the step returns 0 and does not create
    // ifcfg-eth0 either.
    struct Case {
        bool fSupport;
        bool fFilesLaid;
    } const cases[] = {{true, true}, {false, true}, {false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fSupport ? "wireless" : "no wireless") + (c.fFilesLaid ? "" : ", no files"));
        // Emptied first, so that the support setting of the previous case cannot carry over into
        // this one.
        WriteFile(kDefaults, "");
        LayWifiModel(c.fSupport);
        if (!c.fFilesLaid) {
            for (const std::string &path : kWifiFiles) {
                unlink(path.c_str());
            }
            unlink(kEth0);
        }
        EXPECT_EQ(MigrateRemoveWifiConf(), 0);
        for (const std::string &path : kWifiFiles) {
            EXPECT_EQ(FileExists(path), c.fSupport) << path;
        }
        if (c.fFilesLaid) {
            // Without wireless the eth0 file is converted and kept, while the files in kWifiFiles
            // are deleted.
            EXPECT_EQ(ReadFile(kEth0), c.fSupport ? kIfcfgEth0Old : kIfcfgEth0Converted);
        } else {
            EXPECT_FALSE(FileExists(kEth0));
        }
    }
}

// ---- power schedule -----------------------------------------------------------

TEST(UpdateSchedPowerConfig, OldKeysAndCrontabLineBecomeTheSchedule)
{
    // Written before the old schedule is laid, as the old power-on keys go into this same file and
    // would be lost the other way round.
    WriteFile(kInfo, "hostname=\"nas\"\n");
    LayOldPowerSchedule();
    const std::string info = ReadFile(kInfo);
    const std::string cron = ReadFile("/etc/crontab");
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateSchedPowerConfig(), 0);
    EXPECT_EQ(ReadFile(kSched), kPowerSchedConverted);
    // The days are a bit mask with the first day as bit 0: 62 is 2+4+8+16+32, 65 is 1+64, and the
    // 42 below is 2+8+32. A disabled entry is carried over too, with enabled 0.
    EXPECT_EQ(Show(Section(0)), "{1 62 7:15}{0 65 8:5}");
    EXPECT_EQ(Show(Section(1)), "{1 42 22:30}");
    // The step only reads its sources; the old keys and the crontab line stay as they were.
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_EQ(ReadFile("/etc/crontab"), cron);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateSchedPowerConfig, err=0"));
}

TEST(UpdateSchedPowerConfig, PowerOnKeys)
{
    // A date holds nine numbers: hour, minute and seven day flags. Any flag other than 0 sets its
    // bit, so -3 in the last place gives 64. An hour or minute out of range becomes 0, which turns
    // 25:70 into 0:0. 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits; it has to be refused,
    // not wrapped.
    struct Case {
        const char *szKeys;
        // "" means that nothing could be converted, and the loop then expects the entry that was
        // there before.
        const char *szOn;  // the power-on section read back
    } const cases[] = {
        // Only number 2.
        {"auto_poweron_enable2=\"yes\"\nauto_poweron_date2=\"6:30,1,1,1,1,1,1,1\"\n", "{1 127 6:30}"},
        // Out-of-range hour and minute; first and last day.
        {"auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\"25:70,1,0,0,0,0,0,1\"\n", "{1 65 0:0}"},
        {"auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\"-1:-5,0,0,0,0,0,0,-3\"\n", "{1 64 0:0}"},
        // Enable other than "yes" (case counts): written, off.
        {"auto_poweron_enable1=\"YES\"\nauto_poweron_date1=\"1:02,0,1,0,0,0,0,0\"\n", "{0 2 1:2}"},
        // As "%d" reads: blanks before a number, trailing text ignored.
        {"auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\" 3: 4, 1,0,0,0,0,0,0 later\"\n", "{1 1 3:4}"},
        // Dates that do not give nine numbers, or a number no int holds: skipped.
        {"auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\"7:15,1,1\"\n"
         "auto_poweron_enable2=\"yes\"\nauto_poweron_date2=\"7-15,1,1,1,1,1,1,1\"\n",
         ""},
        {"auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\"99999999999:1,1,1,1,1,1,1,1\"\n"
         "auto_poweron_enable2=\"yes\"\nauto_poweron_date2=\"4:1,1,1,1,1,1,1,4294967297\"\n",
         ""},
        // A date without its enable key, and an empty enable value: skipped.
        {"auto_poweron_date1=\"7:15,1,1,1,1,1,1,1\"\nauto_poweron_enable2=\nauto_poweron_date2=\"7:15,1,1,1,1,1,1,1\"\n",
         ""},
    };
    for (const Case &c : cases) {
        PowerSupported();
        WriteFile(kInfo, c.szKeys);
        // A schedule already there: its power-off entries stay, and with
        // nothing to convert the power-on section stays too.
        WriteFile(kSched, "[Power On schedule]\n16777216\n[Power Off schedule]\n16779781\n");
        // Just the heading, with no power-off line to convert, which is why the power-off section
        // must stay.
        WriteFile("/etc/crontab", "#minute\thour\tmday\tmonth\twday\twho\tcommand\n");
        EXPECT_EQ(UpdateSchedPowerConfig(), 0) << c.szKeys;
        // Converted entries replace the old power-on section and are not added to it: the {1 0
        // 0:0} laid above must be gone.
        EXPECT_EQ(Show(Section(0)), c.szOn[0] != '\0' ? c.szOn : "{1 0 0:0}") << c.szKeys;
        EXPECT_EQ(Show(Section(1)), "{1 0 10:5}") << c.szKeys;
    }
}

TEST(UpdateSchedPowerConfig, UnsupportedBoardIsAFailure)
{
    // Each case breaks one condition: no key at all, a BIOS answer of 0, and "Yes" with a capital,
    // which does not count as "yes" here.
    struct Case {
        const char *szDefaults;
        uint32_t answer;
    } const cases[] = {{"", 1}, {"support_auto_poweron=\"yes\"\n", 0}, {"support_auto_poweron=\"Yes\"\n", 1}};
    for (const Case &c : cases) {
        WriteFile(kDefaults, c.szDefaults);
        BiosDevice();
        BiosAnswer(3, c.answer);
        WriteFile(kInfo, "auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\"7:15,1,1,1,1,1,1,1\"\n");
        // Removed first, so that a schedule found afterwards could only have been written by the
        // step.
        unlink(kSched);
        const size_t mark = SyslogMark();
        EXPECT_EQ(UpdateSchedPowerConfig(), -1) << c.szDefaults << c.answer;
        EXPECT_FALSE(FileExists(kSched));
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateSchedPowerConfig, err=-1"));
    }
}

TEST(UpdateSchedPowerConfig, FailedScheduleWriteIsAFailureAndKeepsTheOldOne)
{
    WriteFile(kInfo, "");
    LayOldPowerSchedule();
    const char kOld[] = "[Power On schedule]\n16777216\n[Power Off schedule]\n";
    WriteFile(kSched, kOld);
    const size_t mark = SyslogMark();
    // The pattern matches the name with a suffix, the new file about to be renamed into place; the
    // old schedule is untouched until that rename succeeds.
    FaultAdd(FK_OP_RENAME, "/etc/power_sched.conf.*", 1, EIO, 0);
    EXPECT_EQ(UpdateSchedPowerConfig(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kSched), kOld);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateSchedPowerConfig, err=-1"));
}

// ---- both passes, planted links -------------------------------------------------

TEST(MigrationStepsTwice, EachStepThenTheRowsChangeNothingTheSecondTime)
{
    // The steps must be repeatable: a second run over the result of the first has to succeed and
    // change nothing in the paths watched.
    struct StepCase {
        int (*step)(void);
        const char *szName;
    } const steps[] = {
        {UpdateSchedPowerConfig, "UpdateSchedPowerConfig"},   {MigrateSetConfigureToNo, "MigrateSetConfigureToNo"},
        {MigrateCheckOrvaLog, "MigrateCheckOrvaLog"},         {MigrateCheckInfoMaxLanPort, "MigrateCheckInfoMaxLanPort"},
        {MigrateCheckDomainConf, "MigrateCheckDomainConf"},   {MigrateRemoveWifiConf, "MigrateRemoveWifiConf"},
    };
    for (const StepCase &s : steps) {
        // Each step starts from a freshly laid old system, so none depends on what an earlier one
        // did.
        LayMigrationOldBuild();
        const TwoPasses r = RunStepTwice(s.step, MigrationPaths());
        EXPECT_EQ(r.first, 0) << s.szName;
        EXPECT_EQ(r.second, 0) << s.szName;
        EXPECT_EQ(r.Diff(), "") << s.szName;
    }

    // The power row (event 3) and the migration rows, after the
    // configuration rows, over the old appliance.
    LayMigrationOldBuild();
    // The same steps again, now through the update table, where they run one after another over
    // one system and could undo each other's work.
    const TwoPasses r = RunTableTwice(1300, UPDT_EVENT_ALL,
                                      {UpdateSchedPowerConfig, MigrateSetConfigureToNo, MigrateCheckOrvaLog,
                                       MigrateCheckInfoMaxLanPort, MigrateCheckDomainConf, MigrateRemoveWifiConf},
                                      MigrationPaths(), true);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, 0);
    EXPECT_EQ(r.Diff(), "");
    // An empty Diff would also come from steps that did nothing, so the results themselves are
    // checked from here on.
    EXPECT_EQ(ReadFile(kSched), kPowerSchedConverted);
    EXPECT_EQ(ReadFile(kEth0), kIfcfgEth0Converted);
    EXPECT_EQ(Key(kInfo, "configured"), "no");
    EXPECT_EQ(Key(kInfo, "maxlanport"), "2");
    EXPECT_EQ(Key(kInfo, "domainjoined"), "no");
    EXPECT_EQ(Key(kInfo, "enableduserhome"), "no");
    for (const std::string &path : kEventLogFiles) {
        EXPECT_FALSE(FileExists(path)) << path;
    }
}

TEST(MigrationStepsPlanted, LinksAtFixedPathsAreNotFollowed)
{
    // orvainfo.conf appears twice because two different steps write it, and each must leave the
    // planted link's target alone.
    struct Case {
        const char *szPath;
        int (*step)(void);
    } const cases[] = {
        {"/etc/power_sched.conf", UpdateSchedPowerConfig},
        {"/etc/sysconfig/network-scripts/ifcfg-eth0", MigrateRemoveWifiConf},
        {"/etc/hostapd/hostapd-wlan0.conf", MigrateRemoveWifiConf},
        {"/etc/orvainfo.conf", MigrateCheckInfoMaxLanPort},
        {"/etc/orvainfo.conf", MigrateSetConfigureToNo},
    };
    for (const Case &c : cases) {
        for (Plant plant : AllPlants()) {
            if (plant == Plant::kHardLink) {
                continue;  // no other user can link into "/etc" from "/tmp"'s file system
            }
            SCOPED_TRACE(std::string(c.szPath) + " " + PlantName(plant));
            // The old system is laid before the link is planted; the other way round the laying
            // itself could write through the link or replace it.
            LayMigrationOldBuild();
            Planted planted(c.szPath, plant);
            // The result is deliberately not checked: whether the step fails or puts a file of its
            // own in place of the link, what matters here is that the target is unchanged.
            c.step();
            EXPECT_TRUE(planted.Untouched());
        }
    }
}
