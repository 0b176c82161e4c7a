/*
 * Moves the temporary files of a dump into place, in table order.
 */
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include "group_dump_internal.h"
#include "orva/errcheck.h"

int GROUPIRenameTempFiles(void)
{
    for (const GroupITempFile &file : g_rgGroupTempFiles) {
        struct stat st;
        // A temporary file that is not there is no error; its live file stays.
        if (stat(file.szTemp, &st) != 0) {
            continue;
        }
        if (rename(file.szTemp, file.szLive) != 0) {
            ORVA_LOG("Rename [%s]->[%s] fail, errno=%d/%m", file.szTemp, file.szLive, errno);
            ORVA_ERR_SET(ORVA_ERR_RENAME);
            return -1;
        }
    }
    return 0;
}
