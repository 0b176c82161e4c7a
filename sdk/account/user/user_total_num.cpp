/*
 * Counts the accounts of the kinds in mask by enumerating them into a temporary list and handing
 * on the enumeration's own return value.
 */
#include "orva/errcheck.h"
#include "orva/list.h"
#include "user_lookup_internal.h"

extern "C" int ORVAUserTotalNum(uint32_t mask)
{
    ORVA_CHECK_ARG(0 != (mask & ORVA_ACCOUNT_KIND_ALL), -1);
    OLIBSZLIST *pList = OLIBCSzListAlloc(1024);
    if (pList == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const int count = ORVAUserEnum(&pList, mask);
    OLIBCSzListFree(pList);
    return count;
}
