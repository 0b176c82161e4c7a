/*
 * Loads the backup jobs of one kind, runs the edit callback on each and saves those it changed; a
 * failed job is remembered in the result while the others are still handled.
 */
#include <syslog.h>

#include "novator/updt.h"
#include "orva/bkpconf.h"
#include "orva/errcheck.h"
#include "secrets_internal.h"

int UPDTIBkpJobsEdit(const UPDTIBKPJOBEDIT &edit, bool *pfSaveFailed)
{
    void **ppJobs = nullptr;
    const int count = ORVABackupConfGetAll(&ppJobs, edit.kind);
    if (count < 0) {
        ORVA_LOG("ORVABackupConfGetAll() failed!!\n");
        return -1;
    }
    int ret = 0;
    for (int i = 0; i < count; ++i) {
        if (ppJobs[i] == nullptr) {
            continue;
        }
        const int changed = edit.pfnEdit(ppJobs[i]);
        if (changed < 0) {
            ret = -1;
        }
        // Only 0 means "changed, save it". A positive result, such as 1 for an empty secret, is no
        // error, but there is nothing to save.
        if (changed != 0) {
            continue;
        }
        if (edit.pfnSave(ppJobs[i]) < 0) {
            ORVA_LOG("%s() failed!!\n", edit.szSaveName);
            ret = -1;
            if (pfSaveFailed != nullptr) {
                *pfSaveFailed = true;
            }
        }
    }
    if (ppJobs != nullptr) {
        ORVABackupConfFreeAll(ppJobs, count, edit.kind);
    }
    ORVA_LOG("%s, %s: %d", edit.szStep, edit.szResultWord, ret);
    return ret;
}
