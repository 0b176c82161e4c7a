#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "net_internal.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"
#include "orva/proc.h"
#include "orva/service.h"

namespace {

constexpr const char *kResolv = "/etc/resolv.conf";
constexpr const char *kResolvUpdate = "/etc/resolv.conf.update";

// The backup of the file in use, made while the file itself stays: a
// second name for it, or a copy where links cannot be made. true also when
// there is no file to back up.
bool BackupMake()
{
    if (unlink(kResolvUpdate) != 0 && errno != ENOENT) {
        return false;
    }
    if (link(kResolv, kResolvUpdate) == 0 || errno == ENOENT) {
        return true;
    }
    return orva::NetCopyForced(kResolv, kResolvUpdate) == 0;
}

// The source through the safe rewrite, 0644 and the caller's: readers see
// the old file or the new one, and the temporary a cut leaves is one the
// next run's start-up removes.
int Apply(const char *szSource)
{
    FILE *fpSrc = fopen(szSource, "re");
    if (fpSrc == nullptr) {
        ORVA_LOG("copy %s form %s failed: %m", kResolv, szSource);
        ORVA_ERR_SET(ORVA_ERR_NET_COPY);
        return -1;
    }
    orva::ScopeExit closeSrc([&] { fclose(fpSrc); });
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, kResolv, nullptr) != 0) {
        ORVA_LOG("copy %s form %s failed: %m", kResolv, szSource);
        ORVA_ERR_SET(ORVA_ERR_NET_COPY);
        return -1;
    }
    rw.uid = geteuid();
    rw.gid = getegid();
    rw.mode = 0644;
    char rgBuf[4096];
    size_t cb = 0;
    while ((cb = fread(rgBuf, 1, sizeof(rgBuf), fpSrc)) > 0 && fwrite(rgBuf, 1, cb, rw.fpOut) == cb) {
    }
    if (ferror(fpSrc) || ferror(rw.fpOut)) {
        ORVA_LOG("copy %s form %s failed: %m", kResolv, szSource);
        OLIBCFileRewriteAbort(&rw);
        ORVA_ERR_SET(ORVA_ERR_NET_COPY);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        if (OLIBCErrGet() == ORVA_ERR_RENAME) {
            ORVA_LOG("rename %s failed: %m", kResolv);
        } else {
            ORVA_LOG("sync %s failed: %m", kResolv);
        }
        return -1;
    }
    return 0;
}

// A one-shot file a failed removal leaves stays for good once its caller
// takes the update for done: the stale static source to be applied by a
// later switch to "static", the backup beside the file in use. The failure
// is the update's, so that its caller runs it again.
bool Removed(const char *szPath)
{
    if (unlink(szPath) == 0 || errno == ENOENT) {
        return true;
    }
    ORVA_LOG("remove %s failed: %m", szPath);
    return false;
}

int Update(const char *szSource, bool *pfConsumed)
{
    if (OLIBCProcExec("/usr/bin/diff", szSource, kResolv, nullptr, nullptr) == 0) {
        // An update cut after its rename left its backup: it is done now.
        *pfConsumed = true;
        return Removed(kResolvUpdate) ? 0 : -1;
    }
    if (OLIBCFileLock(ORVA_LOCK_HOST | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_LOG("OLIBCFileLock failed.[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    orva::ScopeExit unlock([] { OLIBCFileUnlock(ORVA_LOCK_HOST); });
    if (!BackupMake()) {
        ORVA_LOG("backup of %s failed: %m", kResolv);
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        unlink(kResolvUpdate);
        return -1;
    }
    if (Apply(szSource) != 0) {
        unlink(kResolvUpdate);
        return -1;
    }
    *pfConsumed = true;
    ORVAServiceDDNSDaemonAction(ORVA_DDNS_ACTION_RELOAD);
    OLIBNetService(ORVA_SRV_RELAY, ORVA_SRV_ACTION_RELOAD, nullptr);
    return Removed(kResolvUpdate) ? 0 : -1;
}

}  // namespace

extern "C" int ORVANetDNSUpdate(void)
{
    char szMode[16] = "";
    const bool fStatic = OLIBCFileGetKeyValue(ORVA_INFO_CONF, "dns_mode", szMode, sizeof(szMode), 0) > 0 &&
                         strcasecmp(szMode, "static") == 0;
    const char *szSource = DNSResolvConfSourceGet(fStatic ? 1 : 0);
    // The static source is kept until it has been applied, so that a failed
    // update can still be completed by the next one.
    bool fConsumed = !fStatic;
    int ret = szSource != nullptr ? Update(szSource, &fConsumed) : 0;
    if (fConsumed && !Removed(orva::kNetResolvStatic)) {
        ret = -1;
    }
    return ret;
}
