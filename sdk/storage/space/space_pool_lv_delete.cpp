#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "space_internal.h"

namespace {

constexpr int kLockSeconds = 10;

// "/dev/vg" and digits only: the pool part of every path built below.
bool PoolPathValid(const char *szPool)
{
    if (strncmp(szPool, "/dev/vg", 7) != 0 || szPool[7] == '\0') {
        return false;
    }
    for (const char *p = szPool + 7; *p != '\0'; p++) {
        if (!isdigit(static_cast<unsigned char>(*p))) {
            return false;
        }
    }
    return true;
}

// The forced clean-up after a failed lvremove: the device node and the
// device-mapper entry that may be left behind.
void ForceCleanUp(const char *szPool, const char *szName)
{
    char szDev[512];
    char szMapper[512];
    snprintf(szDev, sizeof(szDev), "%s/%s", szPool, szName);
    snprintf(szMapper, sizeof(szMapper), "/dev/mapper/%s-%s", szPool + 5, szName);
    char szRm[] = "/bin/rm", szRf[] = "-rf";
    char *rgszRm[] = {szRm, szRf, szDev, nullptr};
    OLIBPROCIO io = OLIBPROCIO_INIT;
    OLIBCProcExecIO("/bin/rm", rgszRm, &io);
    char szDm[] = "/sbin/dmsetup", szRemove[] = "remove";
    char *rgszDm[] = {szDm, szRemove, szMapper, nullptr};
    io.szStdoutFile = "/var/log/dmsetup_remove_log";
    io.iStderr = OLIB_PROC_STDERR_JOIN;
    OLIBCProcExecIO("/sbin/dmsetup", rgszDm, &io);
}

}  // namespace

extern "C" int ORVASpacePoolLvDelete(const char *szPoolPath, const char *szLv)
{
    if (szPoolPath == nullptr || szLv == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    const char *szName = strrchr(szLv, '/');
    szName = szName != nullptr ? szName + 1 : szLv;
    // The name goes into "rm -rf <pool>/<name>": an empty name, "." or ".."
    // would remove the pool's folder or more.
    if (!PoolPathValid(szPoolPath) || szName[0] == '\0' || strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0 ||
        strlen(szPoolPath) + strlen(szName) + 16 >= 256) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    int semid = ORVASpaceLock(ORVA_SPACE_LOCK_LVM_VG, kLockSeconds);
    if (semid < 0) {
        ORVA_LOG("lock 'storage manager failed, orvaerr=[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    int result = 0;
    if (ORVALvmLvRemove(szPoolPath, szName) != 0) {
        ORVA_LOG("failed to remove lv '%s' of space: %s", szName, szPoolPath);
        ForceCleanUp(szPoolPath, szName);
        // The record stays: the logical volume may still be there.
        result = -1;
    } else if (ORVASpacePoolMetaDelete(szPoolPath, szName) != 0) {
        ORVA_LOG("failed to delete meta of lv '%s' of space: %s", szName, szPoolPath);
    }
    ORVASpaceUnlock(semid);
    return result;
}
