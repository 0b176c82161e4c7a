#include <string.h>

#include "database_internal.h"
#include "orva/service.h"

int UPDTIPgSqlOnDataVolume(void)
{
    ORVASERVICEINFO info;
    if (ORVAServiceSettingGet(ORVA_SERVICE_PGSQL, &info) < 0) {
        return 0;
    }
    // No link at all points nowhere: the database has not been placed yet.
    return info.szLinkTarget[0] != '\0' && strcmp(info.szLinkTarget, UPDT_PGSQL_DIR) != 0 ? 1 : 0;
}
