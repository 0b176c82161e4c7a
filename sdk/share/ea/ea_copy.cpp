/*
 * Path form of the attribute copy: opens the folders of both paths and passes the work to EAICopy.
 */
#include "ea_copy_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

extern "C" int ORVAEACopy(const char *szSrc, const char *szDst, int fMove, int withFolder, int srcType, int dstType,
                          int fFileIndex, int fMediaIndex)
{
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szDst != nullptr, -1);
    EAName src, dst;
    if (src.Open(szSrc) < 0 || dst.Open(szDst) < 0) {
        ORVA_LOG("Failed to open the folder of %s or %s. %m", szSrc, szDst);
        return -1;
    }
    // A destination name too long for a side file gives rc 0 with fWhole false: a copy then
    // returns 0, a move -1.
    bool fWhole = false;
    const int rc = EAICopy(src, dst, fMove, withFolder, srcType, dstType, fFileIndex, fMediaIndex, &fWhole);
    // A move that left some of the data in the source says so.
    return fMove && !fWhole ? -1 : rc;
}
