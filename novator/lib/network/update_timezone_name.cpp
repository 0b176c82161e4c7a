#include <string.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/file.h"

// An old build spelt this zone wrongly; the new zone files know only the
// right spelling.
extern "C" int UpdateTimezoneName(void)
{
    char szZone[64] = {};
    const int r = OLIBCFileGetKeyValue(ORVA_INFO_CONF, "timezone", szZone, sizeof(szZone), 0);
    if (r < 1) {
        return r;
    }
    if (strcmp(szZone, "Ekaterinberg") != 0) {
        return 0;
    }
    return OLIBCFileSetKeyValue(ORVA_INFO_CONF, "timezone", "Ekaterinburg", "%s=\"%s\"\n") < 0 ? -1 : 1;
}
