#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "domain_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/ownfile.h"
#include "orva/wins.h"

namespace {

// Whether a fetch of this kind runs now. A pid file left by a fetch that
// died does not count: it would stop every later fetch until the next boot.
bool FetchRunning(const char *szPidFile)
{
    // Only root's own pid file at the "/tmp" name, read through the
    // descriptor checked: another user's file (or a FIFO) there would stop
    // every fetch (or this call).
    char szName[32];
    const int fd = OLIBCFileOwnOpenRead(szPidFile, szName, sizeof(szName));
    if (fd < 0) {
        return false;
    }
    const int pid = OLIBCProcPidFileRead(szName);
    close(fd);
    if (pid > 0 && OLIBCProcIsAlive(pid) == 1) {
        return true;
    }
    ORVA_LOG("stale pid file %s (pid %d), fetching anew", szPidFile, pid);
    return false;
}

// Steps of the fetch in the fetching process: the list methods in order,
// then the list moved into place. 0 or -1.
int Fetch(unsigned fGroup, bool fAds, const char *szPidFile)
{
    OLIBCProcPidFileWrite(szPidFile);
    orva::ScopeExit dropPid([&] { unlink(szPidFile); });
    const char *szList = fGroup ? ORVA_DOMAIN_GROUP_LIST : ORVA_DOMAIN_USER_LIST;
    char szTmp[256];
    snprintf(szTmp, sizeof(szTmp), "%s.%u", fGroup ? ORVA_DOMAIN_GROUP_LIST ".tmp" : ORVA_DOMAIN_USER_LIST ".tmp",
             static_cast<unsigned>(getpid()));
    char szServers[128] = {0};
    if (OLIBCFileGetKeyValue(ORVA_SMB_CONF, "password server", szServers, sizeof(szServers), OLIB_FILE_KEY_FIRST) <=
        0) {
        szServers[0] = '\0';
    }
    const bool fAuto = szServers[0] == '\0' || strchr(szServers, '*') != nullptr;
    bool fDone = false;
    if (!fAds) {
        if (szServers[0] != '\0') {
            fDone = WINIGetDomainUGByNet(fGroup, szServers, szTmp) == 0;
            if (!fDone) {
                ORVA_LOG("query domain user/group fail using specify ip=%s", szServers);
            }
        }
        char szPdc[16] = {0};
        if (!fDone && fAuto && WINIGetPdcIp(szPdc) == 1) {
            fDone = WINIGetDomainUGByNet(fGroup, szPdc, szTmp) == 0;
            if (!fDone) {
                ORVA_LOG("query domain user/group fail using pdc ip=%s", szPdc);
            }
        }
    } else {
        fDone = WINIGetDomainUGByNet(fGroup, szServers, szTmp) == 0;
        if (!fDone) {
            ORVA_LOG("query domain user/group fail using specify ip=%s", szServers);
        }
        char szKdc[128] = {0};
        if (!fDone && szServers[0] == '\0' && ORVAWinIGetKDCIP(szKdc, sizeof(szKdc)) == 1) {
            fDone = WINIGetDomainUGByNet(fGroup, szKdc, szTmp) == 0;
            if (!fDone) {
                ORVA_LOG("query domain user/group fail using kdc ip=%s", szKdc);
            }
        }
    }
    if (!fDone) {
        ORVA_LOG("get domain ug with method %d", 2);
        std::vector<std::string> argv = {ORVA_WIN_WBINFO};
        char szWorkgroup[128] = {0};
        if (ORVAWinWorkgroupGet(szWorkgroup, sizeof(szWorkgroup)) == 0) {
            argv.push_back(std::string("--domain=") + szWorkgroup);
        } else {
            ORVA_LOG("get workgroup name failed");
        }
        argv.push_back(fGroup ? "-g" : "-u");
        std::vector<char *> rgsz;
        for (std::string &arg : argv) {
            rgsz.push_back(arg.data());
        }
        rgsz.push_back(nullptr);
        if (WINIRunListCommand(rgsz.data(), nullptr, 1, szTmp) != 0) {
            ORVA_LOG("query domain user/group fail using method=%d", 2);
            return -1;
        }
    }
    // Readers see the old or the new complete list, never a part.
    if (rename(szTmp, szList) != 0) {
        syslog(LOG_ERR, "%s(%d) mv domain user/group file fail\n", __func__, __LINE__);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVAWinGetDomainUG(unsigned fGroup)
{
    if (fGroup > 1) {
        syslog(LOG_ERR, "%s(%d) bad parameter\n", __func__, __LINE__);
        return -1;
    }
    const bool fAds = WINIIsSecurityAds() == 1;
    const char *szPidFile = fGroup ? ORVA_WIN_GROUP_PID_FILE : ORVA_WIN_USER_PID_FILE;
    if (FetchRunning(szPidFile)) {
        return 0;
    }
    const pid_t pid = OLIBCProcForkCloseIO();
    if (pid > 0) {
        syslog(LOG_INFO, "%s:%d domain %s starts building.", ORVA_SRC, __LINE__, fGroup ? "group" : "user");
        return 0;
    }
    // The fetching child, or this process when the fork failed.
    return Fetch(fGroup, fAds, szPidFile);
}
