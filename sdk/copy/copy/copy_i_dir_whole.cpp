#include "copy_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVACopyIDirWhole(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt)
{
    orvacopy::Run run;
    if (orvacopy::Directory(szSrc, szDst, pOpt, &run) != 0) {
        return -1;
    }
    // A skipped entry or a cancel leaves a copy that must not replace its
    // source.
    if (run.fCancelled) {
        ORVA_ERR_SET(ORVA_ERR_COPY_CANCELLED);
        return -1;
    }
    return run.fFailed ? -1 : 0;
}
