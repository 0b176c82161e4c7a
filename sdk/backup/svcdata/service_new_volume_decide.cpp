/*
 * Decides a service's volume without a caller's list, so the volumes are enumerated on demand.
 */
#include "orva/service_data.h"

extern "C" int ORVAServiceNewVolumeDecide(const ORVASERVICEINFO *pInfo, char *szVol, int cbVol)
{
    return ORVAServiceNewVolumeDecideByList(nullptr, pInfo, szVol, cbVol);
}
