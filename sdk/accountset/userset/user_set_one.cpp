/*
 * Wraps one name and one user in one-element arrays for ORVAUserSet and returns its result.
 */
#include "userset_internal.h"

extern "C" int ORVAUserSetOne(const char *szOldName, ORVAUSER *pUser, OLIBMRESULT **ppResult)
{
    const char *rgszOld[1] = {szOldName};
    ORVAUSER *rgpUsers[1] = {pUser};
    return ORVAUserSet(rgszOld, rgpUsers, 1, ppResult);
}
