/*
 * Installs a service configuration file into one of two directories, chosen by the caller.
 * ORVAServiceConfFileVerify runs first and its error code steers what follows: success creates the
 * directory, one specific code is let through, and the others end the call. The copy itself goes
 * through a rewrite handle that is either committed or aborted, so an existing target is replaced
 * as a whole.
 */
#include <libgen.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/fs.h"
#include "orva/network.h"
#include "orva/service.h"

namespace {

// Copies szSource to szTarget through a temporary beside it and a rename,
// so a reader never sees half a file. 0 or -1.
int CopyInto(const char *szSource, const char *szTarget)
{
    FILE *fpSrc = fopen(szSource, "re");
    if (fpSrc == nullptr) {
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szTarget, nullptr) != 0) {
        fclose(fpSrc);
        return -1;
    }
    char rgb[8192];
    size_t cb;
    bool fOk = true;
    // An empty source skips the loop and is committed as an empty file.
    while ((cb = fread(rgb, 1, sizeof(rgb), fpSrc)) > 0) {
        if (fwrite(rgb, 1, cb, rw.fpOut) != cb) {
            fOk = false;
            break;
        }
    }
    // fread returns 0 at a read error as well as at the end; without this test a cut-off copy
    // would be committed.
    if (ferror(fpSrc)) {
        fOk = false;
    }
    fclose(fpSrc);
    if (!fOk) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw);
}

}  // namespace

extern "C" int ORVAServiceConfInstall(const char *szSource, int where)
{
    ORVA_CHECK_ARG_QUIET(szSource != nullptr && (where == 1 || where == 2), -1);
    const char *szDir = where == 1 ? ORVA_SERVICE_CONF_DIR : ORVA_SERVICE_CONF_DIR_LOCAL;
    if (ORVAServiceConfFileVerify(szSource, szDir) == 0) {
        if (ORVAFSMkdirP(szDir, nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), -1) != 0) {
            ORVA_ERR_SET(ORVA_ERR_SERVICE_MKDIR);
            ORVA_LOG("mkdir fail for path %s[0x%04X %s:%d]", szDir, OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
            return -1;
        }
    } else if (OLIBCErrGet() == ORVA_ERR_DB_NOT_EXIST) {
        ORVA_LOG("Source configure file does not exist (%s)[0x%04X %s:%d]", szSource, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    } else if (OLIBCErrGet() == 0xC000) {
        // The one verify error passed over: it is cleared so it does not linger after a successful
        // copy, and the directory is not created on this path.
        OLIBCErrSet(0);
    } else {
        ORVA_LOG("install configue file fail! (%s)[0x%04X %s:%d]", szSource, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    char szCopy[PATH_MAX];
    char szTarget[PATH_MAX];
    snprintf(szCopy, sizeof(szCopy), "%s", szSource);  // the verify above refused longer paths
    snprintf(szTarget, sizeof(szTarget), "%s/%s", szDir, basename(szCopy));
    if (CopyInto(szSource, szTarget) != 0) {
        ORVA_ERR_SET(ORVA_ERR_NET_COPY);
        ORVA_LOG("install configue file fail! (%s)[0x%04X %s:%d]", szSource, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
