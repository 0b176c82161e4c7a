/*
 * Enables pdo_pgsql.so by copying the PHP extension list line by line and replacing its
 * commented-out entry with an active one. The copy takes the list's place only if a line changed
 * and no read or write failed. A missing list counts as success.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/service.h"

extern "C" int UpdateForceEnablePdoPgsql(void)
{
    const char *const szList = ORVA_SERVICE_PHP_EXTENSION_INI;
    const char kOn[] = "extension = pdo_pgsql.so\n";
    FILE *fpIn = fopen(szList, "re");
    if (fpIn == nullptr) {
        if (errno == ENOENT) {
            ORVA_LOG("Not found %s ", szList);
            return 0;
        }
        ORVA_LOG("open %s failed (%s)", szList, strerror(errno));
        ORVA_LOG("%s, err: %d", "UpdateForceEnablePdoPgsql", -1);
        return -1;
    }
    // The new list keeps the old one's owner and mode: the web server reads it.
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szList, fpIn) != 0) {
        ORVA_LOG("mkstemp %s failed (%s)", ORVA_SERVICE_PHP_EXTENSION_INI ".XXXXXX", strerror(errno));
        ORVA_LOG("%s, err: %d", "UpdateForceEnablePdoPgsql", -1);
        return -1;
    }
    int ret = 0;
    bool fChanged = false;
    char *pLine = nullptr;
    size_t cbLine = 0;
    ssize_t cch;
    errno = 0;
    // Testing ret first ends the loop at a failed write. getline reuses and grows one buffer,
    // which is freed once afterwards.
    while (ret == 0 && (cch = getline(&pLine, &cbLine, rw.fpIn)) > 0) {
        const char *pOut = pLine;
        size_t cbOut = static_cast<size_t>(cch);
        // The spacing must match exactly, so ";extension=pdo_pgsql.so" is copied as it is. On a
        // match the whole line is replaced, along with anything else on it.
        if (strstr(pLine, ";extension = pdo_pgsql.so") != nullptr) {
            pOut = kOn;
            cbOut = sizeof(kOn) - 1;
            fChanged = true;
        }
        if (fwrite(pOut, 1, cbOut, rw.fpOut) != cbOut) {
            ORVA_LOG("write file fail! (%s)", strerror(errno));
            ret = -1;
        }
    }
    free(pLine);
    // getline ends the loop the same way at end of file and on an error; without this check a
    // half-read list could be committed.
    if (ret == 0 && ferror(rw.fpIn)) {
        ORVA_LOG("parse error! (%s)", strerror(errno));
        ret = -1;
    }
    if (ret != 0 || !fChanged) {
        // Nothing to enable: the list stays the very same file.
        OLIBCFileRewriteAbort(&rw);
    } else if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("rename error! (%s)", strerror(errno));
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdateForceEnablePdoPgsql", ret);
    return ret;
}
