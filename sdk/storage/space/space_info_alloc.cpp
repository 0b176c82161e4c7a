/*
 * Allocates one zeroed space record, so its list link and pointers start out null; the caller
 * releases it with ORVASpaceInfoFree.
 */
#include <stdlib.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" ORVASPACEINFO *ORVASpaceInfoAlloc(void)
{
    auto *pInfo = static_cast<ORVASPACEINFO *>(calloc(1, sizeof(ORVASPACEINFO)));
    if (pInfo == nullptr) {
        syslog(LOG_DEBUG, "%s:%d Failed to alloc space, errno = %m", ORVA_SRC, __LINE__);
    }
    return pInfo;
}
