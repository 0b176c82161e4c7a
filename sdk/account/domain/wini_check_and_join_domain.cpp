/*
 * Joins a domain with the net tool, using a settings file written for that one join. WriteSmbAds
 * fills the file from the join information, Join passes it to the tool, and a scope guard removes
 * it on every return after the argument check. Failures of the join itself are recorded through
 * WINIState1Set for both kinds of domain.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "domain_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

const char kKey[] = "WINICheckAndJoinDomain";

// "net ads|rpc join -U account -s smb.ads [-S servers]", both outputs into
// "last_join_info", the password on standard input.
int Join(const ORVAWINJOININFO *pInfo, int fAds, bool fWithServers)
{
    std::vector<std::string> argv = {ORVA_WIN_NET, fAds ? "ads" : "rpc", "join", "-U", pInfo->szAccount,
                                     "-s", ORVA_WIN_SMB_ADS};
    if (fWithServers) {
        argv.insert(argv.end(), {"-S", pInfo->szPasswordServer});
    }
    // Sent on standard input, the password stays out of the argument list that other processes can
    // read. The string must outlive Run, since io only points into it.
    const std::string input = std::string(pInfo->szPassword) + "\n";
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.pvStdin = input.data();
    io.cbStdin = input.size();
    io.szStdoutFile = ORVA_WIN_LAST_JOIN_INFO;
    io.iStderr = OLIB_PROC_STDERR_JOIN;
    const int ret = orva::domain::Run(argv, &io);
    if (ret != 0) {
        ORVA_LOG("%s %s join failed, status %d", ORVA_WIN_NET, fAds ? "ads" : "rpc", ret);
    }
    return ret;
}

// The settings file the join tool reads: 0, -1 (not opened), -2 (a line
// before "password server" not written).
int WriteSmbAds(const ORVAWINJOININFO *pInfo, int fAds, int fSign)
{
    // O_NOFOLLOW makes the open fail if the name is a symbolic link, and O_TRUNC clears what an
    // earlier join left. Mode 0644 counts only when the file is created.
    const int fd = open(ORVA_WIN_SMB_ADS, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    // With fAds 1, fSign 0, workgroup CORP and realm corp.example, the lines are [global],
    // security=ads, workgroup=CORP and realm=corp.example.
    std::string head = std::string("[global]\n") + (fAds ? "security=ads\n" : "security=domain\n") + "workgroup=" +
                       pInfo->szWorkgroup + "\n";
    if (fAds) {
        if (fSign == 1) {
            head += "client ldap sasl wrapping=sign\n";
        }
        head += std::string("realm=") + pInfo->szRealm + "\n";
    } else {
        head += "realm=*\n";
    }
    // A short write counts as a failure too, so the tool is not run on half a header.
    int ret = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) ? 0 : -2;
    if (ret == 0 && pInfo->szPasswordServer[0] != '\0') {
        const std::string line = std::string("password server=") + pInfo->szPasswordServer + "\n";
        (void)!write(fd, line.data(), line.size());
    }
    // A write error may show up only at close, so it turns a success into -2; the descriptor is
    // closed on both paths.
    if (close(fd) != 0 && ret == 0) {
        ret = -2;
    }
    return ret;
}

}  // namespace

extern "C" int WINICheckAndJoinDomain(ORVAWINJOININFO *pInfo, int fAds, int fSign)
{
    ORVA_CHECK_ARG_QUIET(pInfo != nullptr && pInfo->szAccount != nullptr && pInfo->szPassword != nullptr, -1);
    // The file only lives for the join.
    orva::ScopeExit removeConf([] { OLIBCFileUnlink(ORVA_WIN_SMB_ADS); });
    const int written = WriteSmbAds(pInfo, fAds, fSign);
    if (written == -1) {
        ORVA_LOG("can't open smb.ads");
        WINIState1Set(kKey, "Error System.");
        return -1;
    }
    if (written == -2) {
        ORVA_LOG("write smb.ads fail");
        if (fAds) {
            WINIState1Set(kKey, "Error System.");
        }
        return -1;
    }
    // The first try names no server on the command line. Only an ADS join with a server list gets
    // a second one, with the whole list as the -S argument; an rpc join has one try.
    int ret = Join(pInfo, fAds, false);
    if (ret != 0 && fAds && pInfo->szPasswordServer[0] != '\0') {
        ret = Join(pInfo, fAds, true);
    }
    if (ret != 0) {
        WINIState1Set(kKey, "join domain fail");
        return -1;
    }
    ORVA_LOG("joined domain %s", fSign == 1 ? "with signing" : "");
    return 0;
}
