#ifndef ORVA_SERVICE_INTERNAL_H
#define ORVA_SERVICE_INTERNAL_H

#include "orva/service.h"

/* One row of the service table and the factory-settings keys that make the
 * service supported (any of them "yes"). */
struct ServiceRow {
    const char *szName;
    const char *szLinkPath;
    int32_t shareType;
    int32_t fSupported;
    int32_t placement;
    uint32_t volumeKinds;
    const char *rgszKeys[3];
};

/* Indexed by id; row 0 is empty. */
extern const ServiceRow g_rgServiceTable[ORVA_SERVICE_ID_MAX + 1];

#endif
