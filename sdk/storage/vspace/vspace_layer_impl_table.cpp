// The layer implementation table, alone in its file so that a test program
// can link a table of its own in its place. Rows in stacking order, bottom
// first; the operation slots are filled by the layer implementations.
#include "vspace_internal.h"
#include "vspace_layer_rows.h"

extern "C" const VSPACE_LAYER_IMPLEMENT g_rgVSpaceLayerImpl[] = {
    {VSPACE_LAYER_TYPE_FCACHE, "FCACHE", orva::vspace::FlashCacheCreate, orva::vspace::FlashCacheDelete,
     orva::vspace::FlashCacheLoad, orva::vspace::FlashCacheUnload, orva::vspace::FlashCacheReferenceChange, nullptr,
     orva::vspace::FlashCacheAliveCheck, orva::vspace::FlashCacheInit, orva::vspace::FlashCacheCanDo,
     orva::vspace::FlashCacheSupported, orva::vspace::FlashCacheConfigSearch, orva::vspace::FlashCacheConfigGet,
     orva::vspace::FlashCacheConfigFree},
    {VSPACE_LAYER_TYPE_HA, "HA", orva::vspace::HACreate, orva::vspace::HADelete, orva::vspace::HALoad,
     orva::vspace::HAUnload, nullptr, nullptr, orva::vspace::HAAliveCheck, orva::vspace::HAInit,
     orva::vspace::HACanDo, orva::vspace::HASupported, orva::vspace::HAConfigSearch, orva::vspace::HAConfigGet,
     orva::vspace::HAConfigFree},
    {VSPACE_LAYER_TYPE_SNAPSHOT_ORG, "SNAPSHOT_ORG", orva::vspace::SnapOrgCreate, orva::vspace::SnapOrgRemove,
     orva::vspace::SnapOrgCreate, orva::vspace::SnapOrgRemove, nullptr, orva::vspace::SnapOrgOnlineResize,
     orva::vspace::SnapOrgAliveCheck, orva::vspace::SnapOrgInit, orva::vspace::SnapOrgCanDo,
     orva::vspace::SnapOrgSupported, orva::vspace::SnapOrgConfigSearch, orva::vspace::SnapOrgConfigGet,
     orva::vspace::SnapOrgConfigFree},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr},
};
