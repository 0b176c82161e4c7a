/*
 * Opens a list file, has UserIListBuildAs store its names in the name file, then sets the list's
 * sync time.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "orva/error.h"
#include "user_internal.h"

int UserIListFileBuild(OLIBBDB *pName, const char *szList, const char *szValueTail, uint32_t kind, int cbKeyMax,
                       const char *szErrnoLabel, const char *szWhat, const char *szSrc, int line)
{
    FILE *fp = fopen(szList, "re");
    if (fp == nullptr) {
        syslog(LOG_ERR, "%s:%d fopen(%s) failed. %s%s", szSrc, line, szList, szErrnoLabel, strerror(errno));
        OLIBCErrSetEx(ORVA_ERR_OPEN, szSrc, line);
        return -1;
    }
    const int nStored = UserIListBuildAs(pName, fp, szValueTail, kind, cbKeyMax);
    fclose(fp);
    if (nStored < 0) {
        return -1;
    }
    if (nStored == 0) {
        syslog(LOG_ERR, "%s:%d %s build nothing", szSrc, line, szWhat);
    }
    // Reached with nothing stored too: an empty list is logged but counts as built. A failed build
    // has returned before this and sets no time.
    OLIBCBdbFileSyncTimeSet(pName, szList);
    return 0;
}
