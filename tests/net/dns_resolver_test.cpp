// The resolver file kept in step with the DNS mode: the static server, the
// PPPoE and DHCP clients' files, the backup and the reloads that follow.
#include <sys/file.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <netinet/in.h>
#include <resolv.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "orva/base.h"
#include "orva/net.h"
#include "orva/service.h"
#include "sandbox/cut_harness.h"
#include "sandbox/harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/service_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

const char kResolv[] = "/etc/resolv.conf";
const char kStatic[] = "/etc/resolv.conf.static";
const char kPPPoE[] = "/etc/ppp/resolv.conf.pppoe";
const char kDHCP[] = "/etc/dhcpc/resolv.conf";
const char kOld[] = "nameserver\t10.0.0.1\n";
// Journal entry expected once for an update that changes the resolver file, and not at all for one
// that leaves it alone.
const char kRelayReload[] = "S13orvarelayd.sh hup";

using Clock = std::chrono::steady_clock;

// The steady clock is used because a change of the system time cannot move it.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The resolver file in use, the mode, the service stand-ins and a process
// list (plus the lines given).
void LayResolver(const std::string &mode, const std::vector<std::string> &processes = {})
{
    // Loops call this again at the head of a pass to put the file and the mode back. It does not
    // touch the static, PPPoE or DHCP sources, so a case that depends on one must write or unlink
    // it itself.
    InstallServiceStandIns();
    InstallProcessList(processes);
    WriteFile(kResolv, kOld);
    WriteFile("/etc/orvainfo.conf", "dns_mode=\"" + mode + "\"\n");
}

// What "/etc" holds of the resolver's files besides the file itself.
std::vector<std::string> ResolverLeftovers()
{
    std::vector<std::string> names;
    DIR *pDir = opendir("/etc");
    while (struct dirent *pEnt = pDir != nullptr ? readdir(pDir) : nullptr) {
        // The twelve characters include the final dot, so "resolv.conf" itself does not match.
        // Names come in directory order, which is why callers compare against at most one name or
        // check them one by one.
        if (strncmp(pEnt->d_name, "resolv.conf.", 12) == 0) {
            names.emplace_back(pEnt->d_name);
        }
    }
    if (pDir != nullptr) {
        closedir(pDir);
    }
    return names;
}

// The name servers the C library's resolver takes from the file.
std::vector<std::string> ResolverServers()
{
    struct __res_state st;
    // res_ninit expects a zeroed state on first use. A private state makes the library read the
    // file anew on each call instead of reusing what the process loaded earlier.
    memset(&st, 0, sizeof(st));
    std::vector<std::string> servers;
    if (res_ninit(&st) != 0) {
        ADD_FAILURE() << "res_ninit";
        return servers;
    }
    for (int i = 0; i < st.nscount; ++i) {
        char sz[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &st.nsaddr_list[i].sin_addr, sz, sizeof(sz));
        servers.emplace_back(sz);
    }
    // Pairs with the successful res_ninit; the failure path has returned before this.
    res_nclose(&st);
    return servers;
}

}  // namespace

TEST(DNSSet, MakesTheServerTheOnlyOne)
{
    LayResolver("auto", {"   9 root      1200 S    /usr/orva/sbin/ddnsd"});
    // The recorders have to be running with their pid files in place before the set, or its
    // signals would have no receiver.
    StartHupRecorder("heartbeat", "/var/run/heartbeatd.pid");
    StartHupRecorder("ddns", "/var/run/ddnsd.pid");
    // Shows first that the library really reads the sandbox's file; otherwise the same check after
    // the set would prove little.
    ASSERT_EQ(ResolverServers(), std::vector<std::string>{"10.0.0.1"});

    ASSERT_EQ(ORVANetDNSSet("192.168.1.53"), 0);

    EXPECT_EQ(ReadFile(kResolv), "nameserver\t192.168.1.53\n");
    EXPECT_EQ(FileMode(kResolv), 0644u);
    EXPECT_EQ(ResolverServers(), std::vector<std::string>{"192.168.1.53"});
    // Setting a server also moves the mode from auto to static, so a later update does not go back
    // to the clients' files.
    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "dns_mode=\"static\"\n");
    // An empty list means that neither the static source nor a backup is left beside the file.
    EXPECT_EQ(ResolverLeftovers(), std::vector<std::string>{});
    EXPECT_EQ(ServiceJournal(), std::vector<std::string>{kRelayReload});
    // Two recorder processes: the order their handlers run in is the
    // scheduler's, not the caller's.
    std::vector<std::string> hups = HupJournal(2);
    std::sort(hups.begin(), hups.end());
    EXPECT_EQ(hups, (std::vector<std::string>{"ddns", "heartbeat"}));
    // Read once more after the two expected signals: still two, so neither daemon was signalled
    // twice.
    EXPECT_EQ(HupJournal().size(), 2u);
}

TEST(DNSSet, RefusesTextsThatAreNoPlainAddress)
{
    LayResolver("auto");
    // The 24 blanks push the address past the length of any dotted address, and the line break
    // would add a second server line if the text were written as it stands.
    const std::string padded = std::string(24, ' ') + "1.2.3.4\nnameserver 6.6.6.6";
    // The texts cover loopback, the zero network, multicast, a missing part, and stray characters
    // before or after. "192.168.100.100.1" is there because its first 15 characters form a valid
    // address, so a check on a copy cut to 16 bytes would accept it.
    for (const std::string &text :
         {std::string(""), std::string("127.0.0.1"), std::string("0.1.2.3"), std::string("224.0.0.1"),
          std::string("1.2.3"), std::string(" 1.2.3.4"), std::string("+1.2.3.4"), std::string("1.2.3.4\n"),
          std::string("192.168.100.100.1"), padded}) {
        SCOPED_TRACE("\"" + text + "\"");
        const size_t mark = SyslogMark();
        // Reset in every pass, so the code read below cannot be left over from the text before.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVANetDNSSet(text.c_str()), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_TRUE(SyslogHas(mark, "net_dns_set:<digits> Invaild Argument (FALSE != checkDNSIp(szDNS))=[0]"));
        EXPECT_EQ(ReadFile(kResolv), kOld);
        EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "dns_mode=\"auto\"\n");
        EXPECT_EQ(ResolverLeftovers(), std::vector<std::string>{});
    }
    EXPECT_EQ(ORVANetDNSSet(nullptr), -1);
    // Checked once after the loop and the null call: none of the refusals caused a reload.
    EXPECT_EQ(ServiceJournal(), std::vector<std::string>{});
}

TEST(DNSUpdate, ASourceEqualToTheFileChangesNothing)
{
    LayResolver("static");
    WriteFile(kStatic, kOld);
    // The lock is not even asked for.
    LockHolder holder("lock_host", LOCK_EX);
    // The case with the held lock waits about five seconds, so returning in under two shows that
    // this call did not wait for it.
    const auto start = Clock::now();
    EXPECT_EQ(ORVANetDNSUpdate(), 0);
    EXPECT_LT(SecondsSince(start), 2.0);
    holder.Release();
    // The source is consumed although there was nothing to apply, so it does not linger for a
    // later update.
    EXPECT_FALSE(FileExists(kStatic));
    EXPECT_EQ(ReadFile(kResolv), kOld);
    EXPECT_EQ(ServiceJournal(), std::vector<std::string>{});
}

TEST(DNSUpdate, AFailedApplyKeepsTheFileAndTheSource)
{
    struct Case {
        const char *szName;
        FkOp op;
        uint32_t code;
    } rgCase[] = {
        // Every open of the resolver's files fails: the copy program cannot
        // read the source nor write the new file.
        {"copy", FK_OP_OPEN, 0x3B00},
        {"sync", FK_OP_FSYNC, 0x0B00},
        {"rename", FK_OP_RENAME, 0x2800},
    };
    for (const Case &c : rgCase) {
        SCOPED_TRACE(c.szName);
        LayResolver("static");
        WriteFile(kStatic, "nameserver\t192.168.1.53\n");

        // The pattern asks for a dot after "conf", so the fault hits the files beside the resolver
        // file and not the resolver file itself.
        FaultAdd(c.op, "/etc/resolv.conf.*", 1, 5, 0);
        EXPECT_EQ(ORVANetDNSUpdate(), -1);
        // Cleared before the second update below, which has to succeed with the same source.
        FaultClearAll();

        EXPECT_EQ(OLIBCErrGet(), c.code);
        EXPECT_EQ(ReadFile(kResolv), kOld);
        // Exactly one name: the source survives for a retry, while the backup and the unfinished
        // new file are gone.
        EXPECT_EQ(ResolverLeftovers(), std::vector<std::string>{"resolv.conf.static"});
        EXPECT_EQ(ServiceJournal(), std::vector<std::string>{});
        // The next update completes it.
        EXPECT_EQ(ORVANetDNSUpdate(), 0);
        EXPECT_EQ(ReadFile(kResolv), "nameserver\t192.168.1.53\n");
        EXPECT_EQ(FileMode(kResolv), 0644u);
        EXPECT_EQ(ResolverLeftovers(), std::vector<std::string>{});
        // One reload although two updates ran: the failed one sent none.
        EXPECT_EQ(ServiceJournal(), std::vector<std::string>{kRelayReload});
    }
}

// A power cut at any change the update makes in "/etc": the file is the old
// one or the new one, whole; beside it stay only the source, the backup and
// what the next run's start-up clears; the next update completes it.
TEST(DNSUpdate, ACutUpdateLeavesNothingTheNextRunKeeps)
{
    const char kNew[] = "nameserver\t192.168.1.53\n";
    // The update runs in a child because the cut kills the process that makes the change. The wait
    // status is returned whole, so the caller can tell a normal exit (0 on success) from death by
    // a signal.
    const auto run = [] {
        // Output still buffered at the fork would exist in both processes and could be printed
        // twice.
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            // _exit ends the child without the parent's exit handlers and without running on into
            // the rest of the test.
            _exit(ORVANetDNSUpdate() == 0 ? 0 : 1);
        }
        int ws = 0;
        // A signal can interrupt the wait, so it is repeated until the child has been collected.
        while (pid > 0 && waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
        }
        return ws;
    };
    LayResolver("static");
    WriteFile(kStatic, kNew);
    // With no number given the update runs to its end, and the changes it makes are recorded. They
    // supply the cut points for the loop below.
    CutSwitch();
    EXPECT_EQ(run(), 0);
    CutSwitchOff();
    std::vector<unsigned> cuts;
    for (const MutatingCall &c : MutatingCalls()) {
        // A prefix test: rfind with position 0 can match just at the start. Changes outside "/etc"
        // are not cut points here.
        if (c.path.rfind("/etc/", 0) == 0) {
            cuts.push_back(c.n);
        }
    }
    // Guards against a recording that came out empty, with which the loop would pass without
    // testing anything.
    ASSERT_GE(cuts.size(), 2u);
    for (unsigned n : cuts) {
        SCOPED_TRACE(n);
        // Each cut starts from the old file and a fresh source. The pass before has already shown
        // that nothing else stayed beside them.
        LayResolver("static");
        WriteFile(kStatic, kNew);
        CutSwitch(n);
        const int ws = run();
        CutSwitchOff();
        // Without this a run that finished before its cut would look like a passed case. The
        // signal check below confirms that the child really died there.
        EXPECT_TRUE(CutReached());
        EXPECT_TRUE(WIFSIGNALED(ws)) << ws;
        // As the next run starts.
        OLIBCFileRewriteSweep("/etc");
        const std::string now = ReadFile(kResolv);
        EXPECT_TRUE(now == kOld || now == kNew) << now;
        // Which names remain depends on the cut: the source may already be consumed or not, and
        // the backup may exist or not. A temporary under another name has to be gone after the
        // sweep.
        for (const std::string &name : ResolverLeftovers()) {
            EXPECT_TRUE(name == "resolv.conf.static" || name == "resolv.conf.update") << name;
        }
        // This must succeed from every intermediate state, including one where the new text is
        // already in place and just the clean-up is left.
        EXPECT_EQ(ORVANetDNSUpdate(), 0);
        EXPECT_EQ(ReadFile(kResolv), kNew);
        EXPECT_EQ(FileMode(kResolv), 0644u);
        EXPECT_EQ(ResolverLeftovers(), std::vector<std::string>{});
    }
}

TEST(DNSUpdate, HostLockHeldElsewhereGivesUpAfterFiveSeconds)
{
    LayResolver("static");
    WriteFile(kStatic, "nameserver\t192.168.1.53\n");
    LockHolder holder("lock_host", LOCK_EX);
    const size_t mark = SyslogMark();
    // The lock counts its wait in retries: the sleep switch skips their
    // sleeps and adds them up, so the case checks the wait without spending it.
    SleepSwitch(true, true);
    EXPECT_EQ(ORVANetDNSUpdate(), -1);
    // Milliseconds to seconds: 5000 skipped milliseconds count as 5.0.
    const double seconds = static_cast<double>(SkippedMs()) / 1000;
    SleepSwitch(false);
    holder.Release();
    // The range leaves room around the nominal five seconds, because the wait is a sum of retry
    // sleeps and not one exact period.
    EXPECT_GE(seconds, 4.5);
    EXPECT_LT(seconds, 9.0);
    EXPECT_TRUE(SyslogHas(mark, "net_dns_update:<digits> OLIBCFileLock failed.[0x0400 <any>:<digits>]"));
    EXPECT_EQ(ReadFile(kResolv), kOld);
    // Giving up keeps the source, so a later update can still apply it.
    EXPECT_TRUE(FileExists(kStatic));
    EXPECT_EQ(ServiceJournal(), std::vector<std::string>{});
}

TEST(DNSUpdate, AutoTakesTheClientsFiles)
{
    const char kPppoeOn[] = "pppoe_enable=\"yes\"\n";
    const std::string adsl = "  12 root      1200 S    /bin/sh /usr/sbin/adsl-connect";
    const std::string dhcpcd = "  13 root      1200 S    /sbin/dhcpcd eth0";
    // A PPPoE connection wins over a DHCP file, and an unreadable PPPoE state is treated like a
    // connection: row two has no adsl process yet expects 10.9.9.9. With PPPoE off the DHCP file
    // counts while dhcpcd runs. The last row shows that without the client its file is dropped and
    // the resolver file stays.
    struct Case {
        const char *szName;
        bool fPPPoEFile;
        const char *szInfo;  // besides dns_mode
        std::vector<std::string> processes;
        bool fOrvainfoHeld;
        bool fDHCPFile;
        const char *szResolv;   // expected afterwards
        bool fDHCPFileLeft;
    } rgCase[] = {
        {"PPPoE connected", true, kPppoeOn, {adsl}, false, true, "nameserver\t10.9.9.9\n", true},
        {"PPPoE state unknown", true, kPppoeOn, {}, true, false, "nameserver\t10.9.9.9\n", false},
        {"PPPoE off, DHCP client running", true, "", {dhcpcd}, false, true, "nameserver\t10.8.8.8\n", true},
        {"DHCP file without its client", false, "", {}, false, true, kOld, false},
    };
    for (const Case &c : rgCase) {
        SCOPED_TRACE(c.szName);
        LayResolver("auto", c.processes);
        WriteFile("/etc/orvainfo.conf", std::string("dns_mode=\"auto\"\n") + c.szInfo);
        // Rows leave these files behind, the first one its DHCP file for example, and LayResolver
        // does not remove them.
        unlink(kPPPoE);
        unlink(kDHCP);
        if (c.fPPPoEFile) {
            WriteFile(kPPPoE, "nameserver\t10.9.9.9\n");
        }
        if (c.fDHCPFile) {
            WriteFile(kDHCP, "nameserver\t10.8.8.8\n");
        }
        // Auto mode consumes a static source it does not use.
        WriteFile(kStatic, "nameserver\t192.168.1.53\n");
        // Optional so that the lock can be taken inside the condition and still be held during the
        // update.
        std::optional<LockHolder> holder;
        if (c.fOrvainfoHeld) {
            holder.emplace("lock_orvainfo", LOCK_EX);
        }
        EXPECT_EQ(ORVANetDNSUpdate(), 0);
        // Released before the next pass writes the configuration again.
        holder.reset();
        EXPECT_EQ(ReadFile(kResolv), c.szResolv);
        EXPECT_EQ(FileExists(kDHCP), c.fDHCPFileLeft);
        EXPECT_EQ(ResolverLeftovers(), std::vector<std::string>{});
        // The texts are compared, not the pointers. A reload is expected exactly for the rows
        // whose resolver file changes, so not for the last one.
        EXPECT_EQ(ServiceJournal(), c.szResolv == std::string(kOld) ? std::vector<std::string>{}
                                                                     : std::vector<std::string>{kRelayReload});
    }
}

TEST(DNSModeSet, StoresTheModeAndUpdates)
{
    LayResolver("auto");
    // "Static" is refused, so the mode must match in case as well.
    for (const char *szMode : {"Static", "", "none"}) {
        SCOPED_TRACE(szMode);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVANetDNSModeSet(szMode), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    // Marked after the three refused words, so the message found must come from the null call.
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVANetDNSModeSet(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "net_dns_mode_set:<digits> Invaild Argument (((void *)0) != szMode)=[0]"));
    // Four refused calls have left the stored mode untouched.
    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "dns_mode=\"auto\"\n");
    // Static without a prepared source: only the mode changes.
    EXPECT_EQ(ORVANetDNSModeSet("static"), 0);
    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "dns_mode=\"static\"\n");
    EXPECT_EQ(ReadFile(kResolv), kOld);
    EXPECT_EQ(ServiceJournal(), std::vector<std::string>{});
}
