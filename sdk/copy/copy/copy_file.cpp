#include <sys/stat.h>

#include "copy_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVACopyFile(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt)
{
    const mode_t old = umask(0);
    // The archive bit and the ACL inheritance are set on the entries the
    // copy held, not on the caller's paths looked up again.
    const int result = orvacopy::TopFileCopy(szSrc, szDst, pOpt, -1, 1, true);
    umask(old);
    return result;
}
