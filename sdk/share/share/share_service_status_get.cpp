/*
 * Builds a status word from two independent lookups of the name; both bits may be set, or neither.
 */
#include "orva/service.h"
#include "orva/share.h"

extern "C" uint32_t ORVAShareServiceStatusGet(const char *szName)
{
    uint32_t status = 0;
    if (ORVAServiceIdGet(szName) >= 1) {
        status |= ORVA_SHARE_SERVICE;
    }
    if (ORVAShareIsDefaultServiceShare(szName)) {
        status |= ORVA_SHARE_MEDIAINDEX;
    }
    return status;
}
