// The snapshot-origin row of the layer table: a device-mapper device over a
// volume, through the snapshot-origin device functions.
#include "orva/errcheck.h"
#include "orva/file.h"
#include "vspace_internal.h"

namespace orva::vspace {

// Stands in both the create and the load slot of the layer table, as SnapOrgRemove does for delete
// and unload. szOut must hold VSPACE_LAYER_DEVICE_SIZE bytes.
int SnapOrgCreate(const VSPACE_LAYER_INPUT *pInput, char *szOut)
{
    if (pInput == nullptr || pInput->pSpace == nullptr || pInput->szDevice == nullptr || szOut == nullptr) {
        ORVA_LOG("bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (ORVASpaceSnapshotOriginCreate(pInput->pSpace, pInput->szDevice) != 0) {
        ORVA_LOG("Failed to create snapshot-origin of %s is failed", pInput->szDevice);
        return -1;
    }
    char *szPath = ORVASpaceSnapshotOriginDevGet(pInput->pSpace->szReference);
    // A null device name still succeeds with an empty szOut, on which
    // ORVAVirtualSpaceUpperLayersReload keeps the device below.
    CopyCut(szPath != nullptr ? szPath : "", szOut, VSPACE_LAYER_DEVICE_SIZE);
    ORVASpaceSnapshotOriginNameFree(szPath);
    return 0;
}

int SnapOrgRemove(const VSPACE_LAYER_INPUT *pInput)
{
    if (pInput == nullptr || pInput->pSpace == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    if (ORVASpaceSnapshotOriginRemove(pInput->pSpace) != 0) {
        ORVA_LOG("failed to remove snapshot-origin %s", pInput->pSpace->szPath);
        return -1;
    }
    return 0;
}

// szDevice is the device the layer sits on, as ORVAVirtualSpaceOnlineResize looks it up, not the
// snapshot-origin device itself.
int SnapOrgOnlineResize(const VSPACE_RESIZE_INPUT *pInput)
{
    if (pInput == nullptr || pInput->pSpace == nullptr || pInput->szDevice == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    if (ORVASpaceSnapshotOriginResize(pInput->pSpace, pInput->szDevice) != 0) {
        ORVA_LOG("failed to update size on %s", pInput->szDevice);
        return -1;
    }
    return 0;
}

// Reports the layer alive without looking at the input.
int SnapOrgAliveCheck(const VSPACE_LAYER_INPUT * /*pInput*/, int *pfAlive)
{
    if (pfAlive != nullptr) {
        *pfAlive = 1;
    }
    return 0;
}

// Modes other than 1 and 2 do nothing and still succeed.
int SnapOrgInit(int mode)
{
    if (mode == 1 || mode == 2) {
        ORVASpaceSnapshotOriginInit(mode);
    }
    return 0;
}

// Answers yes or no, so null input gives 0, a refusal, and not -1.
int SnapOrgCanDo(const VSPACE_CAN_DO_INPUT *pInput)
{
    if (pInput == nullptr) {
        ORVA_LOG("bad parameters");
        return 0;
    }
    return pInput->spaceType == ORVA_SPACE_TYPE_VOLUME ? 1 : 0;
}

// Both files must say yes; a check that returns anything but 1, a failure included, counts as not
// supported.
int SnapOrgSupported(void)
{
    return OLIBCFileCheckKeyValue("/etc.defaults/orvainfo.conf", "supportsnapshot", "yes", 0) == 1 &&
                   OLIBCFileCheckKeyValue("/etc/orvainfo.conf", "enable_snapshot_origin", "yes", 0) == 1
               ? 1
               : 0;
}

// 0 stands for nothing found, as this layer has no configuration.
int SnapOrgConfigSearch(const VSPACE_CONF_SEARCH * /*pSearch*/, void ** /*ppConfig*/)
{
    return 0;
}

// A null set makes ORVAVirtualSpaceUpperLayersReload skip the search and load the layer with a
// null configuration.
void *SnapOrgConfigGet(void)
{
    return nullptr;
}

void SnapOrgConfigFree(void * /*pConfigSet*/) {}

}  // namespace orva::vspace
