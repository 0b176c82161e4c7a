#include <sys/stat.h>
#include <syslog.h>

#include "copy_internal.h"
#include "orva/backup_r2r.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

extern "C" int ORVACopyFile(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt)
{
    const mode_t old = umask(0);
    const int result = ORVACopyIFileCopy(szSrc, szDst, pOpt, -1, 1);
    umask(old);
    if (pOpt != nullptr && result == 0) {
        if (pOpt->fClearArchiveBit != 0) {
            (void)ORVABackupCleanFileArchiveBit(szSrc);
        }
        if (pOpt->fEnforceACLInherit != 0 &&
            OLIBCProcExec(ORVA_COPY_ACL_TOOL, "-enforce-inherit", szDst, nullptr, nullptr) < 0) {
            ORVA_LOG("Failed to enforce ACL inheritance into [%s]", szDst);
        }
    }
    return result;
}
