/*
 * Checks a tag and channel against the default filter file, ORVA_NOTIFY_FILTER.
 */
#include "orva/notify.h"

extern "C" int ORVASysNotifyFilterCheck(const char *szTag, const char *szChannel)
{
    return ORVASysNotifyFilterCheckFile(szTag, szChannel, ORVA_NOTIFY_FILTER);
}
