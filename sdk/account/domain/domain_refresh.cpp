// The refresh of the domain part of the user and group databases.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "domain_internal.h"
#include "orva/errcheck.h"
#include "orva/wins.h"

namespace orva::domain {

namespace {

int RefreshSteps(int fForce, const RefreshKind &kind, const char *szSrc, int line, bool *pfChild)
{
    if (fForce || ORVAWinIsFileStale(kind.szList) == 1) {
        const pid_t pidBefore = getpid();
        const int ret = ORVAWinGetDomainUG(kind.fGroup);
        // The fetch returns into its fetching child too.
        *pfChild = getpid() != pidBefore;
        if (ret != 0) {
            struct stat st;
            if (stat(kind.szList, &st) == 0 && st.st_size > 0) {
                syslog(LOG_ERR, "%s:%d ORVAWinGetDomainUG(domain %s) failed, using old data", szSrc, line,
                       kind.szKind);
                return 0;
            }
            syslog(LOG_ERR, "%s:%d ORVAWinGetDomainUG(domain %s) failed.", szSrc, line, kind.szKind);
            return -1;
        }
    }
    if (access(kind.szList, F_OK) != 0) {
        syslog(LOG_INFO, "%s:%d %s not ready, skip rebuilding domain %s db.", szSrc, line, kind.szList, kind.szKind);
        return 0;
    }
    if (!fForce) {
        const int changed = kind.pfnListChanged(kind.szList);
        if (changed == -1) {
            syslog(LOG_ERR, "%s:%d OLIBCBdbFileIsChanged [%s] failed", szSrc, line, kind.szList);
        }
        if (changed != 1) {
            return changed < 0 ? -1 : 0;
        }
    }
    if (kind.pfnRebuild() != 0) {
        syslog(LOG_ERR, "%s:%d %s db rebuild failed, [0x%04X %s:%d]", szSrc, line, kind.szKind, OLIBCErrGet(),
               OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    syslog(kind.priSuccess, "%s:%d domain %s rebuild successful", szSrc, line, kind.szKind);
    return 1;
}

}  // namespace

int Refresh(int fForce, const RefreshKind &kind, const char *szSrc, int line)
{
    bool fChild = false;
    const int ret = RefreshSteps(fForce, kind, szSrc, line, &fChild);
    if (fChild) {
        // The fetch's child has done its caller's work once; returning would
        // run the rest of the caller a second time.
        _exit(ret < 0 ? 1 : 0);
    }
    return ret;
}

}  // namespace orva::domain
