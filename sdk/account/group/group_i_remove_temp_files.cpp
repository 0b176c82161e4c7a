/*
 * Deletes what a dump left behind, carrying on after a failure so that the other file still gets
 * its turn.
 */
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "group_dump_internal.h"
#include "orva/errcheck.h"

int GROUPIRemoveTempFiles(void)
{
    int ret = 0;
    for (const GroupITempFile &file : g_rgGroupTempFiles) {
        struct stat st;
        // lstat sees a dangling link too, which unlink can remove.
        if (lstat(file.szTemp, &st) != 0) {
            continue;
        }
        if (unlink(file.szTemp) != 0) {
            ORVA_LOG("Remove [%s] failed! errno=%d/%m", file.szTemp, errno);
            ORVA_ERR_SET(ORVA_ERR_TMP_REMOVE);
            ret = -1;
        }
    }
    return ret;
}
