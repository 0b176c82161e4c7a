/*
 * Returns 0 only for a null record or when fPluginError is exactly 1.
 */
#include "orva/errcheck.h"
#include "orva/mresult.h"

extern "C" int OLIBCMResultPluginSuccess(OLIBMRESULT *pMResult)
{
    ORVA_CHECK_ARG(((void *)0) != pMResult, 0);
    return pMResult->fPluginError == 1 ? 0 : 1;
}
