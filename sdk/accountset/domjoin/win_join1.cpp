/*
 * Joins the machine to a workgroup when dwMode is 0 and to a Windows domain otherwise.
 * ORVAWinJoin1 checks the request, copies it upper-cased into a Work and backs up the files before
 * JoinWorkgroup or JoinDomain changes them. Once one of these has begun to change the
 * configuration, its failures put the backed-up files back. The state kept under kKey runs from
 * "start" to "success" or an error text, beside the plain 0 or -1 returned. Slow follow-up work
 * runs in detached children.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "orva/domain.h"
#include "orva/domain_join.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"
#include "orva/network.h"
#include "orva/proc.h"
#include "orva/unicode.h"
#include "orva/user.h"

namespace {

const char kKey[] = "ORVAWinJoin1";
const char kErrorSystem[] = "Error System.";

// The working copy: the request's texts upper-cased where the join wants
// them, its name in a buffer of its own.
struct Work {
    // Its szAccount and szPassword point into the caller's request, which must outlive the Work,
    // and its szName points at the buffer below, so a copied Work would still refer to the old
    // one.
    ORVAWINJOININFO info{};
    char szName[1024]{};
};

bool HasControl(const char *sz)
{
    // Read as unsigned: as negative chars, UTF-8 bytes from 0x80 up would count as below 0x20 and
    // be refused.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(sz); *p != '\0'; p++) {
        if (*p < 0x20 || *p == 0x7F) {
            return true;
        }
    }
    return false;
}

// The texts reach smb.conf, "smb.ads", "/etc/krb5.conf" and argument
// vectors: a line break would add settings, a leading "-" an option.
bool TextsSafe(const ORVAWINJOININFO *pReq)
{
    const char *const rgsz[] = {pReq->szName, pReq->szAccount, pReq->szRealm, pReq->szWorkgroup,
                                pReq->szPasswordServer};
    for (const char *sz : rgsz) {
        if (HasControl(sz) || sz[0] == '-') {
            return false;
        }
    }
    std::string servers = pReq->szPasswordServer;
    // Checks each comma-separated server past its leading spaces: in "dc1, -x" the second piece
    // starts at 4, its first non-space is the "-" at 5, and the list is refused.
    for (size_t pos = 0; pos <= servers.size();) {
        size_t end = servers.find(',', pos);
        if (end == std::string::npos) {
            end = servers.size();
        }
        size_t start = servers.find_first_not_of(' ', pos);
        // For a blank piece start is the comma at end or npos, so nothing is tested.
        if (start < end && servers[start] == '-') {
            return false;
        }
        pos = end + 1;
    }
    return true;
}

// A detached child that leaves this process's named locks alone and
// never comes back; body runs in it, then it exits 0.
template <typename Fn>
bool Detach(Fn body)
{
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    // The parent does not wait: true says that the fork worked, nothing about body.
    if (pid > 0) {
        return true;
    }
    OLIBCFileLockCloseAll();
    setsid();
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        // With a standard stream closed, open may itself return 0 to 2; closing that would undo
        // the redirection.
        if (fd > 2) {
            close(fd);
        }
    }
    body();
    // Unlike exit, this runs none of the atexit handlers and flushes none of the stdio buffers
    // copied from the parent.
    _exit(0);
}

void Run(const char *szProg, std::initializer_list<const char *> args)
{
    // The vector needs the program as its own first entry and a null at the end. The result of the
    // exec is dropped, so callers learn nothing of a failure.
    std::vector<char *> argv{const_cast<char *>(szProg)};
    for (const char *sz : args) {
        argv.push_back(const_cast<char *>(sz));
    }
    argv.push_back(nullptr);
    OLIBPROCIO io = OLIBPROCIO_INIT;
    OLIBCProcExecIO(szProg, argv.data(), &io);
}

// For failures after the network was stopped. The files go back before the network starts, so that
// the services come up on the old configuration. The line logged is the caller's.
int Fail(const char *szFunc, int line)
{
    WINIState1Set(kKey, kErrorSystem);
    syslog(LOG_ERR, "%s(%d), Restore", szFunc, line);
    WINIRestoreFiles();
    OrvaWinNetwork(1);
    return -1;
}

bool Upper(const char *szSrc, char *szDst, int cbDst)
{
    // A length that reaches cbDst leaves no room for the terminator and counts as a failure.
    const int len = OLIBCUnicodeUTF8StrUpper(szSrc, szDst, cbDst);
    return len >= 0 && len < cbDst;
}

// The name is checked before the network stops, so a bad one interrupts no service. The first two
// failures return without Fail, as no file has been changed yet; the later ones go through it.
int JoinWorkgroup(Work *pWork)
{
    if (WINIIsValidWorkgroupName(pWork->szName) != 0) {
        syslog(LOG_ERR, "%s(%d) bad parameters\n", "ORVAWinJoin1", __LINE__);
        WINIState1Set(kKey, "Invalid workgroup name.");
        return -1;
    }
    if (OrvaWinNetwork(0) != 1) {
        syslog(LOG_ERR, "%s(%d) win network error:%x", "ORVAWinJoin1", __LINE__, OLIBCErrGet());
        WINIState1Set(kKey, kErrorSystem);
        return -1;
    }
    if (WININssWinbindSet(0) != 0) {
        syslog(LOG_ERR, "%s(%d) modify nsswitch failed", "ORVAWinJoin1", __LINE__);
        return Fail("ORVAWinJoin1", __LINE__);
    }
    if (ErrWINISmbConfModify1(&pWork->info, 0, 0) != 0) {
        syslog(LOG_ERR, "%s(%d) modify smb failed:%x", "ORVAWinJoin1", __LINE__, OLIBCErrGet());
        return Fail("ORVAWinJoin1", __LINE__);
    }
    if (OrvaWinNetwork(1) != 1) {
        syslog(LOG_ERR, "%s(%d) OrvaWinNetwork fail", "ORVAWinJoin1", __LINE__);
        return Fail("ORVAWinJoin1", __LINE__);
    }
    return 0;
}

// Tries the ADS join first and the NT4 join only if that fails. The network is stopped and started
// again only after a join has worked and its DC has passed the port check.
int JoinDomain(Work *pWork)
{
    ORVAWINJOININFO *pInfo = &pWork->info;
    ORVA_LOG("specify domain name=%s", pWork->szName);
    // A name without a dot doubles as the workgroup if none was given: "CORP" is copied,
    // "CORP.LOCAL" leaves the field empty.
    if (strchr(pWork->szName, '.') == nullptr && pInfo->szWorkgroup[0] == '\0') {
        // At most 127 characters, as the field holds.
        const size_t cch = strnlen(pWork->szName, sizeof(pInfo->szWorkgroup) - 1);
        memcpy(pInfo->szWorkgroup, pWork->szName, cch);
        pInfo->szWorkgroup[cch] = '\0';
    }
    char szDC[256] = "";
    // Becomes 1 only through the lookup under the keys of the join that worked. With any other
    // value the DC name is not relied on, and the port check is skipped rather than failing the
    // join.
    int fFresh = 0;
    bool fJoined = false;
    if (WINIAdsJoin(pInfo) == 0) {
        fJoined = true;
        fFresh = WINIDomainInfoGetDC("ads:dc_name", "ads:mtime", szDC, sizeof(szDC));
    } else if (WININt4Join(pInfo) == 0) {
        fJoined = true;
        fFresh = WINIDomainInfoGetDC("rpc:desthost", "rpc:mtime", szDC, sizeof(szDC));
    }
    bool fReachable = true;
    if (fJoined && fFresh == 1 && ORVANetIsConnected(szDC, 445, 5) != 1) {
        ORVA_LOG("445/tcp for DC [%s] is unreachable. Please check your network or firewall settings.", szDC);
        WINIState1Set(kKey, "445/tcp is unreachable for DC. Please check the network and firewall settings.");
        fReachable = false;
    }
    if (!fJoined || !fReachable) {
        // The fork copies these strings, so the child can go on using them after this function has
        // returned.
        const std::string workgroup = pInfo->szWorkgroup;
        const std::string realm = pInfo->szRealm;
        Detach([&] { Run(ORVA_WIN_DC_TEST, {workgroup.c_str(), realm.c_str()}); });
        syslog(LOG_ERR, "%s(%d), Restore", "ORVAWinJoin1", __LINE__);
        // A plain restore rather than Fail: the network has not been stopped yet and needs no
        // start.
        WINIRestoreFiles();
        return -1;
    }
    if (OrvaWinNetwork(0) != 1) {
        syslog(LOG_ERR, "%s(%d) stop samba service failed\n", "ORVAWinJoin1", __LINE__);
        WINIState1Set(kKey, kErrorSystem);
        WINIRestoreFiles();
        return -1;
    }
    sleep(1);
    if (WININssWinbindSet(1) != 0) {
        syslog(LOG_ERR, "%s(%d) modify nsswitch failed\n", "ORVAWinJoin1", __LINE__);
        return Fail("ORVAWinJoin1", __LINE__);
    }
    if (OrvaWinNetwork(1) != 1) {
        syslog(LOG_ERR, "%s(%d) OrvaWinNetwork fail", "ORVAWinJoin1", __LINE__);
        return Fail("ORVAWinJoin1", __LINE__);
    }
    // Other nonzero modes end here, joined but without the stored account and the database
    // rebuild.
    if (pInfo->dwMode == 1) {
        WINISetAuthUser(pWork->szName, pInfo->szAccount, pInfo->szPassword);
        // The rebuilds wait in a child so that the join can return. It looks for winbindd up to
        // five times, a second apart, and goes on to the rebuilds even if the daemon has not shown
        // up.
        const bool fForked = Detach([] {
            int i = 0;
            for (; i < 5 && OLIBCProcIsProcAlive("winbindd") != 1; i++) {
                sleep(1);
            }
            if (i == 5) {
                ORVA_LOG("waitting winbindd start error");
            }
            ORVAGroupDBDomainRebuild(1);
            ORVAUserDBDomainRebuild(1);
            ORVA_LOG("backup tdb");
            Run(ORVA_WIN_SAMBA_SCRIPT, {"bkptdb"});
        });
        // Only logged: the join itself has succeeded and stands.
        if (!fForked) {
            ORVA_LOG("fork process to get domain user/group info fail");
        }
    }
    return 0;
}

}  // namespace

extern "C" int ORVAWinJoin1(const ORVAWINJOININFO *pReq)
{
    WINIState1Set(kKey, "start");
    // The null tests must come before TextsSafe, which reads the texts.
    if (pReq == nullptr || pReq->szName == nullptr || pReq->szAccount == nullptr || pReq->szPassword == nullptr ||
        !TextsSafe(pReq) || (pReq->szWorkgroup[0] != '\0' && WINIIsValidWorkgroupName(pReq->szWorkgroup) != 0)) {
        syslog(LOG_ERR, "%s(%d) bad parameters", __func__, __LINE__);
        // Runs the earlier checks again to tell which one failed: if they all hold, the workgroup
        // name was the bad part.
        const bool fBadWorkgroup = pReq != nullptr && pReq->szName != nullptr && pReq->szAccount != nullptr &&
                                   pReq->szPassword != nullptr && TextsSafe(pReq);
        WINIState1Set(kKey, fBadWorkgroup ? "Invalid workgroup name." : kErrorSystem);
        return -1;
    }
    auto pWork = std::make_unique<Work>();
    ORVAWINJOININFO *pInfo = &pWork->info;
    pInfo->dwMode = pReq->dwMode;
    pInfo->szAccount = pReq->szAccount;
    pInfo->szPassword = pReq->szPassword;
    if (!Upper(pReq->szName, pWork->szName, sizeof(pWork->szName))) {
        syslog(LOG_ERR, "%s(%d) OLIBCUnicodeUTF8StrUpper error:%x\n", __func__, __LINE__, OLIBCErrGet());
        WINIState1Set(kKey, kErrorSystem);
        return -1;
    }
    pInfo->szName = pWork->szName;
    snprintf(pInfo->szPasswordServer, sizeof(pInfo->szPasswordServer), "%s", pReq->szPasswordServer);
    struct {
        const char *szSrc;
        char *szDst;
        int cbDst;
    } const rgUpper[] = {{pReq->szRealm, pInfo->szRealm, sizeof(pInfo->szRealm)},
                         {pReq->szWorkgroup, pInfo->szWorkgroup, sizeof(pInfo->szWorkgroup)}};
    for (const auto &u : rgUpper) {
        // Unlike the name, a realm or workgroup that cannot be upper-cased does not stop the join:
        // it is used as given, cut to its field. An empty one leaves the zeroed field alone.
        if (u.szSrc[0] != '\0' && !Upper(u.szSrc, u.szDst, u.cbDst)) {
            syslog(LOG_ERR, "%s(%d) OLIBCUnicodeUTF8StrUpper error:%x\n", __func__, __LINE__, OLIBCErrGet());
            snprintf(u.szDst, u.cbDst, "%s", u.szSrc);
        }
    }
    // Must come before either join, because each restore relies on this backup.
    if (WINIBackupFiles() != 0) {
        syslog(LOG_ERR, "%s(%d) backup files failed\n", __func__, __LINE__);
        WINIState1Set(kKey, kErrorSystem);
        return -1;
    }
    const int ret = pInfo->dwMode == 0 ? JoinWorkgroup(pWork.get()) : JoinDomain(pWork.get());
    if (ret != 0) {
        return -1;
    }
    OLIBCFileUnlink(ORVA_WIN_CANNOT_CONNECT_DC);
    WINIState1Set(kKey, "success");
    return 0;
}
