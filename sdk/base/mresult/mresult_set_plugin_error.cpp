/*
 * Marks the record as failed for OLIBCMResultPluginSuccess until OLIBCMResultInit clears the flag.
 */
#include "orva/errcheck.h"
#include "orva/mresult.h"

extern "C" int OLIBCMResultSetPluginError(OLIBMRESULT *pMResult)
{
    ORVA_CHECK_ARG(((void *)0) != pMResult, -1);
    pMResult->fPluginError = 1;
    return 0;
}
