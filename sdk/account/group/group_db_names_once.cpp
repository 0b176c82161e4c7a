#include "group_dump_internal.h"
#include "orva/errcheck.h"
#include "orva/group_dump.h"

extern "C" int ORVAGroupDBNamesOnce(ORVAGROUPDB *pDb)
{
    ORVA_CHECK_ARG(((void *)0) != pDb && ((void *)0) != pDb->pGRPGID, -1);
    // Every gid record is a line of the group file; the name file holds one
    // record per name, so a dump would write the later line twice and lose
    // the earlier one.
    return UserIIdNamesOnce(pDb->pGRPGID, "group", ORVA_GROUP_PATH, ORVA_SRC, __LINE__);
}
