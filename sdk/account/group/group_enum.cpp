/*
 * Lists the group names of the name database whose kind is in the caller's mask. ORVAGroupEnum
 * takes the read lock, opens the database and lets AccountIFileWalk hand the records to EachGroup,
 * then closes before it unlocks.
 */
#include <string.h>
#include <strings.h>

#include "../account_internal.h"
#include "group_lookup_internal.h"
#include "orva/errcheck.h"

// Reaches EachGroup through the walk's void pointer.
struct EnumCtx {
    OLIBSZLIST **ppList;
    uint32_t mask;
};

namespace {

// Appends a listed name of the kinds in the mask: 1, 0 when skipped, -1.
int EachGroup(char *szKey, char *szLine, void *pCtx)
{
    const auto *pEnum = static_cast<const EnumCtx *>(pCtx);
    const uint32_t kind = UserINameKind(szKey);
    if ((kind & pEnum->mask) == 0) {
        return 0;
    }
    // In "staff:x:65540:bob" the gid starts after the second colon; a line with fewer colons is
    // skipped.
    char *pFirst = strchr(szLine, ':');
    char *pSecond = pFirst != nullptr ? strchr(pFirst + 1, ':') : nullptr;
    if (pSecond == nullptr) {
        return 0;
    }
    uint32_t gid = 0;
    if (UserIParseId(pSecond + 1, &gid) != 0) {
        return -1;
    }
    *pFirst = '\0';
    // Gid 0 is accepted for root alone, so another name whose gid reads as 0 is not listed.
    if (gid == 0 && strcasecmp(szLine, "root") != 0) {
        return 0;
    }
    if ((pEnum->mask & ORVA_ACCOUNT_KIND_LOCAL) != 0 && GroupIIsHidden(szLine, gid, kind) != 0) {
        return 0;
    }
    // Cutting the line at its first colon left the name as the record spells it, and that is
    // listed rather than the key.
    if (OLIBCSzListPush(pEnum->ppList, szLine) < 0) {
        ORVA_LOG("OLIBCSzListPush error. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 1;
}

}  // namespace

extern "C" int ORVAGroupEnum(OLIBSZLIST **ppList, uint32_t mask)
{
    ORVA_CHECK_ARG(NULL != ppList && 0 != (mask & ORVA_ACCOUNT_KIND_ALL), -1);
    if (GroupILockRead() != 0) {
        return -1;
    }
    int ret = -1;
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
    } else {
        EnumCtx ctx = {ppList, mask};
        ret = AccountIFileWalk(pDb->pGRPName, EachGroup, &ctx, ORVA_SRC, __LINE__);
        if (ret < 0 && OLIBCErrGet() == ORVA_ERR_CURSOR_ENUM) {
            ORVA_LOG("ORVAGroupDBGetByCursor error. orvaerr=0x%04X", OLIBCErrGet());
        }
        ORVAGroupDBClose(pDb);
    }
    if (GroupIUnlockRead() != 0) {
        ret = -1;
    }
    return ret;
}
