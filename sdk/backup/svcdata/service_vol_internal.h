// Private helpers of the service volume decision and data search.
#ifndef ORVA_SERVICE_VOL_INTERNAL_H
#define ORVA_SERVICE_VOL_INTERNAL_H

#include <stdint.h>

#include "orva/service_data.h"

namespace orva::svcvol {

// A service name and its id; the table ends with an empty name.
struct ServiceNameId {
    const char *szName;
    int id;
};
extern const ServiceNameId g_rgServiceNameIdTable[];

// The volume kinds and excluded file systems of a record (kinds 0 count
// as 1; a record of id 0 has kinds 1 and no exclusions).
struct Placement {
    uint32_t kinds;
    uint32_t excludedFS;
};
Placement PlacementOf(const ORVASERVICEINFO *pInfo);

// True when the volume is of an allowed kind, its file system is not
// excluded, and it is mounted and writable.
bool VolumeUsable(const ORVAVOLINFOLIST *pVol, const Placement &placement);

// The volumes to walk: the caller's list, else every volume of the kinds
// (owned: freed by the destructor).
class VolumeWalk {
public:
    VolumeWalk(ORVAVOLINFOLIST *pList, uint32_t kinds);
    ~VolumeWalk();
    VolumeWalk(const VolumeWalk &) = delete;
    VolumeWalk &operator=(const VolumeWalk &) = delete;
    ORVAVOLINFOLIST *First() const { return m_pList; }

private:
    ORVAVOLINFOLIST *m_pList;
    bool m_fOwned;
};

// Copies the mount point into szVol: false (0x0100) when it does not fit.
bool VolumeCopy(const ORVAVOLINFOLIST *pVol, char *szVol, int cbVol);

}  // namespace orva::svcvol

#endif
