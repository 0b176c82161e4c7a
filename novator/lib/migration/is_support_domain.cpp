/*
 * Reads the factory defaults rather than the live settings, so user changes there do not count; a
 * missing or empty key gives 0.
 */
#include <strings.h>

#include "migration_internal.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/file.h"

extern "C" int IsSupportDomain(void)
{
    char szValue[32] = "";
    return OLIBCFileGetKeyValue(ORVA_INFO_CONF_DEFAULTS, "supportdomain", szValue, sizeof(szValue),
                                OLIB_FILE_KEY_FIRST) > 0 &&
                   strcasecmp(szValue, "yes") == 0
               ? 1
               : 0;
}
