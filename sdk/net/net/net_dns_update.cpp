#include <errno.h>
#include <fcntl.h>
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

// The source into a temporary file beside the file in use, 0644, synced,
// then renamed over it: readers see the old file or the new one.
int Apply(const char *szSource)
{
    char szTmp[] = "/etc/resolv.conf.XXXXXX";
    const int fdTmp = mkostemp(szTmp, O_CLOEXEC);
    if (fdTmp < 0) {
        ORVA_LOG("copy %s form %s failed: %m", kResolv, szSource);
        ORVA_ERR_SET(ORVA_ERR_NET_COPY);
        return -1;
    }
    close(fdTmp);
    orva::ScopeExit removeTmp([&] { unlink(szTmp); });
    if (orva::NetCopyForced(szSource, szTmp) != 0) {
        ORVA_LOG("copy %s form %s failed: %m", kResolv, szSource);
        ORVA_ERR_SET(ORVA_ERR_NET_COPY);
        return -1;
    }
    if (chmod(szTmp, 0644) != 0) {
        ORVA_LOG("chmod %s failed: %m", kResolv);
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    const int fd = open(szTmp, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool fSynced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) {
        close(fd);
    }
    if (!fSynced) {
        ORVA_LOG("sync %s failed: %m", szTmp);
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    if (rename(szTmp, kResolv) != 0) {
        ORVA_LOG("rename %s failed: %m", kResolv);
        ORVA_ERR_SET(ORVA_ERR_RENAME);
        return -1;
    }
    removeTmp.Release();
    return 0;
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
    orva::ScopeExit consume([&] {
        if (fConsumed) {
            unlink(orva::kNetResolvStatic);
        }
    });
    if (szSource == nullptr) {
        return 0;
    }
    if (OLIBCProcExec("/usr/bin/diff", szSource, kResolv, nullptr, nullptr) == 0) {
        fConsumed = true;
        return 0;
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
    fConsumed = true;
    ORVAServiceDDNSDaemonAction(ORVA_DDNS_ACTION_RELOAD);
    OLIBNetService(ORVA_SRV_RELAY, ORVA_SRV_ACTION_RELOAD, nullptr);
    unlink(kResolvUpdate);
    return 0;
}
