#include <string.h>
#include <sys/stat.h>

#include "copy_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVACopyDirToExternal(const char *szSrc, const char *szDst, int fKeepSource, const ORVACOPYOPT *pOpt)
{
    using orvacopy::kPath;
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szDst != nullptr && szSrc[0] != '\0' && szDst[0] != '\0', -1);
    // The destination is emptied before the copy goes in, and the copy is
    // staged and moved under the source's name: equal or nested paths, or
    // different last names, would destroy or lose data.
    char szSrcName[kPath], szDstName[kPath];
    if (orvacopy::LastOf(szSrc, szSrcName, sizeof(szSrcName)) != 0 ||
        orvacopy::LastOf(szDst, szDstName, sizeof(szDstName)) != 0 || strcmp(szSrcName, szDstName) != 0) {
        ORVA_LOG("Parameters error.");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    struct stat stSrc, stDst;
    if (stat(szSrc, &stSrc) == 0) {
        if (orvacopy::IsAtOrBelow(szDst, &stSrc) != 0) {
            ORVA_LOG("Parameters error.");
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        if (stat(szDst, &stDst) == 0 && orvacopy::IsAtOrBelow(szSrc, &stDst) != 0) {
            ORVA_LOG("Parameters error.");
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
    }
    // Stop at the first failed entry, on a copy of the caller's options;
    // the staging always copies: the source goes only after the whole copy.
    ORVACOPYOPT opt;
    memset(&opt, 0, sizeof(opt));
    if (pOpt != nullptr) {
        opt = *pOpt;
    }
    opt.fStopOnError = 1;
    opt.fMove = 0;
    orvacopy::Run run;
    struct stat stStaged;
    if (orvacopy::DirToTmp(szSrc, szDst, &opt, &run, &stStaged) != 0) {
        ORVA_LOG("Failed to Copy share's data to @tmp: oldpath = %s , newpath = %s, errno=0x%X\n", szSrc, szDst,
                 OLIBCErrGet());
        return -1;
    }
    // Only the very copy staged above moves into place.
    if (orvacopy::DirFromTmp(szSrc, szDst, fKeepSource, &stStaged) != 0) {
        ORVA_LOG("Failed to move share's data from @tmp: oldpath = %s , newpath = %s, errno=0x%X\n", szSrc, szDst,
                 OLIBCErrGet());
        return -1;
    }
    return 0;
}
