/*
 * Looks up spaces by path through ORVASpaceInfoEnum and reduces its count to 1 for found or 0 for
 * none. *ppList must be null on entry and receives all the records found.
 */
#include <syslog.h>

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpaceInfoGet(const char *szPath, ORVASPACEINFO **ppList)
{
    if (szPath == nullptr || ppList == nullptr || *ppList != nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    ORVASPACEFILTER filter = {};
    filter.szPath = szPath;
    int n = ORVASpaceInfoEnum(&filter, ppList);
    if (n < 0) {
        syslog(LOG_DEBUG, "%s:%d Failed to FILTER space info: %s", ORVA_SRC, __LINE__, szPath);
        return -1;
    }
    return n > 0 ? 1 : 0;
}
