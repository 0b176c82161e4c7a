// The SNMP daemon's local read-only community.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/net_harness.h"
#include "novator/updt.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Runs UpdateSnmpdConf() on an snmpd.conf and appliance settings laid by each test, then checks
// the bytes, mode, result and log lines. The community is not known beforehand, so
// StoredCommunity() reads it back from the settings and the expected rocommunity line is built
// from that. One test starts a real snmpd on the written file and asks it over loopback. The
// others compare file contents, with write faults and a tiny tmpfs to show that a failed run
// leaves the old file in place.
const char kInfo[] = "/etc/orvainfo.conf";
const char kSnmpd[] = "/usr/orva/etc/snmpd.conf";
// The opening quote is part of the key, so the value starts right where the match ends.
const char kKey[] = "novator_snmp_community=\"";

// The community kept in the appliance settings ("" when none).
std::string StoredCommunity()
{
    const std::string info = ReadFile(kInfo);
    const size_t at = info.find(kKey);
    if (at == std::string::npos) {
        return "";
    }
    const size_t begin = at + strlen(kKey);
    // For novator_snmp_community="vqmz" at offset 0, begin is 24 and the closing quote is at 28,
    // which gives 4 characters. Without a closing quote the length is huge and substr stops at the
    // end of the file.
    return info.substr(begin, info.find('"', begin) - begin);
}

bool AllSyslogLacks(size_t mark, const std::string &text)
{
    // Looks at every line since the mark, whoever logged it, because the community is a password
    // and must not reach the log by any route.
    for (const std::string &line : SyslogTextsSince(mark)) {
        if (line.find(text) != std::string::npos) {
            return false;
        }
    }
    return true;
}

// A UDP port of 127.0.0.1 free at the time of asking.
int FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port stays 0 here, which makes bind choose a free one; getsockname then writes the
    // chosen port back into addr.
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t cb = sizeof(addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &cb) != 0) {
        // A non-fatal failure, since the fatal ASSERT macros cannot be used in a function that
        // returns a value.
        ADD_FAILURE() << "no free UDP port: " << strerror(errno);
    }
    close(fd);
    return ntohs(addr.sin_port);
}

// sysLocation.0 as the agent at target reports it to community ("" when no
// answer comes).
std::string AskLocation(const std::string &community, const std::string &target)
{
    std::string out;
    // One second and no retry, so a silent agent costs about a second per question. No MIB files
    // are loaded, hence the numeric OID, and only the value is printed, with its quotes and a line
    // break.
    const int status = RunProgram({"/usr/bin/snmpget", "-v2c", "-c", community, "-t", "1", "-r", "0", "-m", "", "-On",
                                   "-Oqv", target, "1.3.6.1.2.1.1.6.0"},
                                  &out);
    return status == 0 ? out : "";
}

}  // namespace

TEST(StepSnmp, RealAgentAnswersTheCommunityAlone)
{
    for (const char *szProgram : {"/usr/sbin/snmpd", "/usr/bin/snmpget"}) {
        if (access(szProgram, X_OK) != 0) {
            GTEST_SKIP() << szProgram << " (package " << (strstr(szProgram, "snmpd") ? "snmpd" : "snmp")
                         << ") missing: the written agent settings are not served";
        }
    }
    nettest::PrivateNetwork();
    nettest::LoopbackUp();
    // The written line admits "localhost" only, so the agent must be able to resolve that name to
    // the address the questions come from.
    nettest::HostsOnlyResolution("127.0.0.1 localhost\n");
    WriteFile(kSnmpd, "syslocation rack7\n", 0640);
    WriteFile(kInfo, "runsnmpd=\"yes\"\n");
    ASSERT_EQ(UpdateSnmpdConf(), 0);
    const std::string community = StoredCommunity();
    ASSERT_FALSE(community.empty());

    const std::string target = "127.0.0.1:" + std::to_string(FreeUdpPort());
    MkdirP("/tmp/snmp");
    setenv("SNMP_PERSISTENT_DIR", "/tmp/snmp", 1);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The agent stays in the foreground, so pid is the agent itself and can be waited for and
        // signalled. With -C and -c it reads the file under test and not the system's default
        // settings.
        execl("/usr/sbin/snmpd", "snmpd", "-f", "-Lf", "/tmp/snmp/snmpd.log", "-C", "-c", kSnmpd,
              ("udp:" + target).c_str(), static_cast<char *>(nullptr));
        // Leaves the forked copy at once, so that it does not go on to run the rest of the test
        // program.
        _exit(127);
    }
    // The agent reads its settings before it listens: ask until it answers.
    std::string location;
    int status = 0;
    // waitpid gives 0 while the agent runs. An agent that died ends the loop early instead of
    // using up all 20 tries, and the log is then printed by the failed comparison below.
    for (int i = 0; i < 20 && location.empty() && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        location = AskLocation(community, target);
    }
    EXPECT_EQ(location, "\"rack7\"\n") << ReadFile("/tmp/snmp/snmpd.log");
    // Both wrong communities must go unanswered; since the right one was just answered, silence
    // here is a refusal and not an agent that is still starting.
    EXPECT_EQ(AskLocation(community + "x", target), "");
    EXPECT_EQ(AskLocation("public", target), "");
    // If the loop above already collected a dead agent, waitpid gives -1 here and no signal is
    // sent to a pid that is no longer ours.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
}

TEST(StepSnmp, CommunityLineOfTheUnitsOwn)
{
    // On: one line appended, then left alone.
    const std::string conf = "syslocation rack\nagentaddress udp:161\n";
    WriteFile(kSnmpd, conf, 0640);
    WriteFile(kInfo, "runsnmpd=\"yes\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    const std::string community = StoredCommunity();
    ASSERT_EQ(community.size(), 16u);
    EXPECT_EQ(community.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos);
    const std::string line = "rocommunity " + community + " localhost\n";
    // The appended text begins with a line break of its own, so a blank line separates it from
    // settings that already end in one.
    EXPECT_EQ(ReadFile(kSnmpd), conf + "\n" + line);
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    EXPECT_EQ(ReadFile(kSnmpd), conf + "\n" + line);
    EXPECT_EQ(FileMode(kSnmpd), 0640u);
    EXPECT_TRUE(AllSyslogLacks(mark, community));

    // Off: the line alone, with the same community.
    WriteFile(kInfo, "runsnmpd=\"no\"\nnovator_snmp_community=\"" + community + "\"\n");
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    // With the daemon switched off the earlier settings are dropped, and with nothing before it
    // the line has no leading blank line.
    EXPECT_EQ(ReadFile(kSnmpd), line);
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    EXPECT_EQ(ReadFile(kSnmpd), line);

    // A new file is the owner's alone; a stored value of another shape is
    // replaced; two units get different communities.
    unlink(kSnmpd);
    // Four characters instead of the 16 checked above, so this value must not be taken over.
    WriteFile(kInfo, "novator_snmp_community=\"vqmz\"\n");
    mark = SyslogMark();
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    EXPECT_EQ(FileMode(kSnmpd), 0600u);
    const std::string other = StoredCommunity();
    EXPECT_EQ(other.size(), 16u);
    EXPECT_NE(other, community);
    EXPECT_EQ(ReadFile(kSnmpd), "rocommunity " + other + " localhost\n");
    EXPECT_TRUE(AllSyslogLacks(mark, other));

    // Not writable: reported.
    unlink(kSnmpd);
    // The link's target does not exist. Opening the path for writing in the plain way would create
    // it, so its absence afterwards shows that the link was not followed.
    ASSERT_EQ(symlink("/tmp/elsewhere", kSnmpd), 0);
    mark = SyslogMark();
    EXPECT_EQ(UpdateSnmpdConf(), -1);
    EXPECT_FALSE(FileExists("/tmp/elsewhere"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> fail to open [/usr/orva/etc/snmpd.conf]! errno=<digits>/<any>"));
}

// A write that fails keeps the file as it was (not emptied, no part of the
// line) and is reported; the next run writes what an unbroken one does.
TEST(StepSnmp, FailedWriteKeepsTheFile)
{
    const std::string conf = "syslocation rack\nagentaddress udp:161\n";
    for (bool fOn : {false, true}) {
        WriteFile(kSnmpd, conf, 0640);
        WriteFile(kInfo, std::string("runsnmpd=\"") + (fOn ? "yes" : "no") + "\"\n");
        size_t mark = SyslogMark();
        // The trailing star also covers a temporary file named after snmpd.conf. Write and flush
        // are both made to fail, so the error is met whether the text leaves the buffer early or
        // late.
        FaultAdd(FK_OP_WRITE, std::string(kSnmpd) + "*", 1, EIO, 0);
        FaultAdd(FK_OP_FLUSH, std::string(kSnmpd) + "*", 1, EIO, 0);
        EXPECT_EQ(UpdateSnmpdConf(), -1) << fOn;
        FaultClearAll();
        EXPECT_EQ(ReadFile(kSnmpd), conf) << fOn;
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> fail to write [/usr/orva/etc/snmpd.conf]! errno=5/<any>"))
            << fOn;
        EXPECT_EQ(UpdateSnmpdConf(), 0) << fOn;
        const std::string line = "rocommunity " + StoredCommunity() + " localhost\n";
        EXPECT_EQ(ReadFile(kSnmpd), fOn ? conf + "\n" + line : line) << fOn;
        EXPECT_EQ(FileMode(kSnmpd), 0640u) << fOn;
    }

    // A full disk: the line appended whole or not at all.
    unlink(kSnmpd);
    MountTmpfs("/usr/orva/etc", 0, "size=8k");
    // The file takes 8181 of the 8192 bytes, leaving 11. The appended text needs 40: 13 for the
    // line break and keyword, 16 for the community, 11 for the host part.
    const std::string full = std::string(8180, '#') + "\n";
    WriteFile(kSnmpd, full, 0640);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateSnmpdConf(), -1);
    const std::string kept = ReadFile(kSnmpd);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not eight thousand
    // characters.
    EXPECT_TRUE(kept == full) << kept.size() << " bytes";
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> fail to write [/usr/orva/etc/snmpd.conf]! errno=28/<any>"));
    // A remount keeps the files and only raises the limit, so the next run meets exactly what the
    // failed one left.
    ASSERT_EQ(mount("tmpfs", "/usr/orva/etc", "tmpfs", MS_REMOUNT, "size=1m"), 0) << strerror(errno);
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    const std::string whole = ReadFile(kSnmpd);
    EXPECT_TRUE(whole == full + "\nrocommunity " + StoredCommunity() + " localhost\n") << whole.size() << " bytes";
}
