/*
 * Maps the stored "qor_3_1" to ORVA_NETBKP_DATA_V2 and any other text, or null, to
 * ORVA_NETBKP_DATA_V1.
 */
#include <string.h>

#include "bkpconf_internal.h"

extern "C" int NetBkpIDataVersionGet(const char *szText)
{
    return szText != nullptr && strcmp(szText, "qor_3_1") == 0 ? ORVA_NETBKP_DATA_V2 : ORVA_NETBKP_DATA_V1;
}
