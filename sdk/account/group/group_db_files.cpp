/*
 * Ties each database file's suffix to its handle slot and duplicate flag. ORVAGroupDBRebuild picks
 * entries by index, so their order matters.
 */
#include "group_internal.h"

const GroupDBFile g_rgGroupDBFiles[3] = {
    {".name.2661", &ORVAGROUPDB::pGRPName, 0},
    {".id.2661", &ORVAGROUPDB::pGRPGID, 1},
    {".desc.2661", &ORVAGROUPDB::pGRPDesc, 0},
};
