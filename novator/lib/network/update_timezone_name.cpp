#include <string.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/file.h"
#include "network_internal.h"

namespace {

int Change(void *)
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

}  // namespace

// An old build spelt this zone wrongly; the new zone files know only the
// right spelling.
// Under the settings file's lock from its first read to its last rewrite.
extern "C" int UpdateTimezoneName(void)
{
    return UPDTIInfoLocked(Change, nullptr);
}
