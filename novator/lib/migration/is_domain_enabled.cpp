/*
 * Tells whether the machine is joined to a domain; a failed query is logged and also gives 0, so
 * callers cannot tell the two apart.
 */
#include <syslog.h>

#include "migration_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/wins.h"

extern "C" int IsDomainEnabled(void)
{
    char szName[256] = "";
    int fJoined = 0;
    if (WINIQuery1(szName, sizeof(szName), &fJoined, nullptr) != 0) {
        ORVA_LOG("Failed to WINIQuery1.[0x%04X %s:%d]", UPDT_ERR_ARGS);
        return 0;
    }
    return fJoined != 0 ? 1 : 0;
}
