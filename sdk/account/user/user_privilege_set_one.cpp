/*
 * Puts one name and list into arrays of one for OLIBUserPrivilegeSet; a null list removes the
 * stored one.
 */
#include "orva/errcheck.h"
#include "user_files_internal.h"

extern "C" int OLIBUserPrivilegeSetOne(const char *szName, OLIBSZLIST *pslIds)
{
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    const char *rgszNames[1] = {szName};
    OLIBSZLIST *rgpslLists[1] = {pslIds};
    return OLIBUserPrivilegeSet(rgszNames, rgpslLists, 1);
}
