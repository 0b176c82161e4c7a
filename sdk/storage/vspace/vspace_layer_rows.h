// The operations of the SSD-cache and high-availability rows of the layer
// table (defined beside the functions they stand on).
#ifndef ORVA_VSPACE_LAYER_ROWS_H
#define ORVA_VSPACE_LAYER_ROWS_H

#include "orva/vspace.h"

namespace orva::vspace {

int FlashCacheCreate(const VSPACE_LAYER_INPUT *pInput, char *szOut);
int FlashCacheDelete(const VSPACE_LAYER_INPUT *pInput);
// No size comes with szOut: ORVAVirtualSpaceUpperLayersReload passes a zeroed buffer of
// VSPACE_LAYER_DEVICE_SIZE bytes, takes a negative return as failure, and an empty text as no new
// device.
int FlashCacheLoad(const VSPACE_LAYER_INPUT *pInput, char *szOut);
int FlashCacheUnload(const VSPACE_LAYER_INPUT *pInput);
int FlashCacheReferenceChange(const VSPACE_REFERENCE_CHANGE *pChange);
int FlashCacheAliveCheck(const VSPACE_LAYER_INPUT *pInput, int *pfAlive);
int FlashCacheInit(int mode);
int FlashCacheCanDo(const VSPACE_CAN_DO_INPUT *pInput);
int FlashCacheSupported(void);
// Here 0 means that no configuration was found, not success.
int FlashCacheConfigSearch(const VSPACE_CONF_SEARCH *pSearch, void **ppConfig);
void *FlashCacheConfigGet(void);
// Receives what FlashCacheConfigGet returned, null included.
void FlashCacheConfigFree(void *pConfigSet);

// The HA row has neither a reference-change nor an online-resize operation, so
// ORVAVirtualSpaceLayersResizable answers 0 for a mask with its type.
int HACreate(const VSPACE_LAYER_INPUT *pInput, char *szOut);
int HADelete(const VSPACE_LAYER_INPUT *pInput);
int HALoad(const VSPACE_LAYER_INPUT *pInput, char *szOut);
int HAUnload(const VSPACE_LAYER_INPUT *pInput);
int HAAliveCheck(const VSPACE_LAYER_INPUT *pInput, int *pfAlive);
int HAInit(int mode);
int HACanDo(const VSPACE_CAN_DO_INPUT *pInput);
int HASupported(void);
int HAConfigSearch(const VSPACE_CONF_SEARCH *pSearch, void **ppConfig);
void *HAConfigGet(void);
void HAConfigFree(void *pConfigSet);

}  // namespace orva::vspace

#endif
