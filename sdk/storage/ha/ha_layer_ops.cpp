// The high-availability row of the layer table: a replica device made by
// the high-availability library over the device below it.
#include <syslog.h>

#include "../vspace/vspace_layer_rows.h"
#include "orva/errcheck.h"
#include "ha_internal.h"

namespace orva::vspace {

namespace {

// Create and load: the replica's device name into szOut, after creating
// the replica when fCreate.
int Bring(const VSPACE_LAYER_INPUT *pInput, char *szOut, bool fCreate)
{
    if (pInput == nullptr || pInput->pSpace == nullptr || pInput->szDevice == nullptr || szOut == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("bad parameters");
        return -1;
    }
    const char *szPath = pInput->pSpace->szPath;
    if (fCreate && ORVAHASpaceCreateDl(szPath, pInput->szDevice) < 0) {
        ORVA_LOG("failed to create drbd %s", szPath);
        return -1;
    }
    if (ORVAHADrbdCheckDl(szPath, szOut, VSPACE_LAYER_DEVICE_SIZE) < 0) {
        ORVA_LOG("failed to get drbd dev name for %s", szPath);
        return -1;
    }
    return 0;
}

}  // namespace

int HACreate(const VSPACE_LAYER_INPUT *pInput, char *szOut)
{
    syslog(LOG_DEBUG, "%s:%d HA_Create.", ORVA_SRC, __LINE__);
    return Bring(pInput, szOut, true);
}

int HALoad(const VSPACE_LAYER_INPUT *pInput, char *szOut)
{
    syslog(LOG_DEBUG, "%s:%d HA_Load.", ORVA_SRC, __LINE__);
    return Bring(pInput, szOut, false);
}

int HADelete(const VSPACE_LAYER_INPUT *pInput)
{
    syslog(LOG_DEBUG, "%s:%d HA_Delete.", ORVA_SRC, __LINE__);
    if (pInput == nullptr || pInput->pSpace == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    if (ORVAHASpaceDeleteDl(pInput->pSpace->szPath) != 0) {
        ORVA_LOG("failed to remove drbd %s", pInput->pSpace->szPath);
        return -1;
    }
    return 0;
}

int HAUnload(const VSPACE_LAYER_INPUT * /*pInput*/)
{
    // The replica stays.
    syslog(LOG_DEBUG, "%s:%d HA_UnLoad.", ORVA_SRC, __LINE__);
    return 0;
}

int HAAliveCheck(const VSPACE_LAYER_INPUT * /*pInput*/, int * /*pfAlive*/)
{
    return -1;
}

int HAInit(int /*mode*/)
{
    return 0;
}

int HACanDo(const VSPACE_CAN_DO_INPUT *pInput)
{
    if (pInput == nullptr) {
        ORVA_LOG("bad parameters");
        return 0;
    }
    return pInput->spaceType == ORVA_SPACE_TYPE_VOLUME || pInput->spaceType == ORVA_SPACE_TYPE_ISCSI ? 1 : 0;
}

int HASupported(void)
{
    return ORVAHAIsRunning();
}

int HAConfigSearch(const VSPACE_CONF_SEARCH * /*pSearch*/, void ** /*ppConfig*/)
{
    return 0;
}

void *HAConfigGet(void)
{
    return nullptr;
}

void HAConfigFree(void * /*pConfigSet*/) {}

}  // namespace orva::vspace
