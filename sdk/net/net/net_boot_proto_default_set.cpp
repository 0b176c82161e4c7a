/*
 * Puts BOOTPROTO=dhcp into the caller's table unless the file already says static or dhcp in any
 * letter case; a missing key or another value such as "none" gets the default.
 */
#include <strings.h>

#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int ORVANetBootProtoDefaultSet(const char *szFile, OLIBSZHASH **ppshSet)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && ppshSet != nullptr && *ppshSet != nullptr, -1);
    char szProto[16] = "";
    if (OLIBCFileGetKeyValue(szFile, "BOOTPROTO", szProto, sizeof(szProto), OLIB_FILE_KEY_FIRST) > 0 &&
        (strcasecmp(szProto, "static") == 0 || strcasecmp(szProto, "dhcp") == 0)) {
        return 0;
    }
    return OLIBCSzHashSetValue(ppshSet, "BOOTPROTO", "dhcp") < 0 ? -1 : 0;
}
