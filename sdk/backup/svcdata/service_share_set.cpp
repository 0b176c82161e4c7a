/*
 * Sets up the data folder of a service given by name. The name is turned into an id, the id into a
 * record, and the volume comes from that record or from a fresh decision before ORVAServiceSet
 * does the work.
 */
#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "service_vol_internal.h"

namespace {

// The id of a service name, exactly as written; 0 when unknown.
int IdOf(const char *szName)
{
    for (const orva::svcvol::ServiceNameId *p = orva::svcvol::g_rgServiceNameIdTable; p->szName[0] != '\0'; p++) {
        if (strcmp(p->szName, szName) == 0) {
            return p->id;
        }
    }
    return 0;
}

}  // namespace

extern "C" int ORVAServiceShareSet(const char *szShareName)
{
    ORVA_CHECK_ARG(((void *)0) != szShareName, -1);
    const int id = IdOf(szShareName);
    if (id == 0) {
        ORVA_LOG("Unknown service %s", szShareName);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    ORVASERVICEINFO info;
    if (ORVAServiceSettingGet(id, &info) < 0) {
        return -1;
    }
    char szVol[sizeof(info.szVolume)];
    // A linked service keeps its volume, so ORVAServiceSet neither moves data nor resets the link.
    // szVol has the size of the record's field, so the whole array is copied with its NUL.
    if (info.fLinked != 0) {
        memcpy(szVol, info.szVolume, sizeof(szVol));
    } else if (ORVAServiceNewVolumeDecide(&info, szVol, sizeof(szVol)) != 1) {
        return -1;
    }
    if (ORVAServiceSet(id, szVol) != 0) {
        ORVA_LOG("Failed to set service share %s: volume = %s", szShareName, szVol);
        return -1;
    }
    return 0;
}
