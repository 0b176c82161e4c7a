/*
 * Picks the uuid that identifies a space and returns it as a heap copy, which the caller frees. A
 * pool uses its volume group's uuid, while the other known types choose by devType and path. An
 * unknown type or an empty uuid gives null.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/vspace.h"
#include "space_internal.h"

namespace {

// The uuid of the space's logical volume, or "" (logged by the listing).
void LvUuid(const char *szPath, char *szUuid, int cbUuid)
{
    szUuid[0] = '\0';
    // Emptied again on failure, so that whatever the call wrote before failing is not taken for a
    // uuid.
    if (ORVALvmLvUuidGet(szPath, szUuid, cbUuid) != 0) {
        szUuid[0] = '\0';
    }
}

}  // namespace

extern "C" char *ORVASpaceUuidGet(const ORVASPACEINFO *pSpace)
{
    if (pSpace == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return nullptr;
    }
    // Declared outside the switch because szUuid may point into it until the copy is made.
    char szLvUuid[256];
    const char *szUuid = nullptr;
    switch (pSpace->spaceType) {
    case ORVA_SPACE_TYPE_VOLUME:
    case ORVA_SPACE_TYPE_ISCSI:
    case ORVA_SPACE_TYPE_CACHE:
    case ORVA_SPACE_TYPE_UNUSED:
        // devType 3 is identified by its path. Otherwise a space whose path equals its pool path
        // uses its first array's uuid, unless devType is 1; what remains asks for the logical
        // volume's uuid.
        if (pSpace->devType == 3) {
            szUuid = pSpace->szPath;
        } else if (pSpace->devType != 1 && strcmp(pSpace->szPath, pSpace->szPoolPath) == 0) {
            const ORVARAIDLIST *pRaid = pSpace->pRaidList;
            szUuid = pRaid != nullptr && pRaid->pInfo != nullptr ? pRaid->pInfo->szUuid : "";
        } else {
            LvUuid(pSpace->szPath, szLvUuid, sizeof(szLvUuid));
            szUuid = szLvUuid;
        }
        break;
    case ORVA_SPACE_TYPE_POOL:
        szUuid = pSpace->pVgInfo != nullptr ? pSpace->pVgInfo->szUUID : "";
        break;
    default:
        ORVA_LOG("Unknown space type: [%s]/[%d]", pSpace->szPath, static_cast<int>(pSpace->spaceType));
        return nullptr;
    }
    // The status file is keyed by the uuid: an empty one would give every
    // such space the same line.
    if (szUuid[0] == '\0') {
        ORVA_LOG("no uuid for space [%s]", pSpace->szPath);
        return nullptr;
    }
    char *szCopy = strdup(szUuid);
    if (szCopy == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
    }
    return szCopy;
}
