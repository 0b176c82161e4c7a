/*
 * Deletes the backup directory under gszUpdDir with rm -rf; the caller gets no result, since a
 * failure is only logged.
 */
#include <limits.h>
#include <stdio.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "run_internal.h"

extern "C" void UPDTRemoveBackupDir(void)
{
    char szPath[PATH_MAX];
    snprintf(szPath, sizeof(szPath), "%s/%s", gszUpdDir, UPDT_BACKUP_DIR);
    const char *rgszArgv[] = {"/bin/rm", "-rf", szPath, nullptr};
    int ret = UPDTIRun(rgszArgv);
    if (ret != 0) {
        ORVA_LOG("fail to remove %s [%d]", szPath, ret);
    }
}
