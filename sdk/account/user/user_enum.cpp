#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/list.h"
#include "user_lookup_internal.h"

struct EnumNamesCtx {
    OLIBSZLIST **ppList;
    uint32_t mask;
};

namespace {

// Pushes a listed name of the kinds in the mask: 1, 0 when skipped, or -1.
int EachName(char *szKey, char *szLine, void *pCtx)
{
    const auto *pEnum = static_cast<const EnumNamesCtx *>(pCtx);
    char *pFirst = strchr(szLine, ':');
    char *pSecond = pFirst == nullptr ? nullptr : strchr(pFirst + 1, ':');
    if ((UserINameKind(szKey) & pEnum->mask) == 0 || pSecond == nullptr) {
        return 0;
    }
    uint32_t uid = 0;
    if (UserIParseId(pSecond + 1, &uid) != 0) {
        return -1;
    }
    *pFirst = '\0';
    if (UserIIsHidden(szLine, uid) != 0) {
        return 0;
    }
    return OLIBCSzListPush(pEnum->ppList, szLine) < 0 ? -1 : 1;
}

// Walks the name file in key order and pushes every listed name of the
// kinds in the mask: the count, or -1.
int EnumNames(ORVAUSERDB *pDb, OLIBSZLIST **ppList, uint32_t mask)
{
    EnumNamesCtx ctx = {ppList, mask};
    return UserINameWalk(pDb, EachName, &ctx, ORVA_SRC, __LINE__);
}

}  // namespace

extern "C" int ORVAUserEnum(OLIBSZLIST **ppList, uint32_t mask)
{
    ORVA_CHECK_ARG(NULL != ppList && NULL != *ppList && 0 != (mask & 15), -1);
    int count = 0;
    if ((mask & ORVA_USER_ENUM_DOMAIN_USED) != 0) {
        // Without the share library there is no share database to read:
        // a failure, never an empty answer.
        const ORVAUSERDOMAINUSEDFN pfnWalk = UserIDomainUsedWalk();
        if (pfnWalk == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
        count = pfnWalk(ppList);
        if (count < 0) {
            return -1;
        }
    }
    return UserIWithDB(ORVA_SRC, __LINE__, [&](ORVAUSERDB *pDb) {
        const int cNames = EnumNames(pDb, ppList, mask);
        return cNames < 0 ? -1 : count + cNames;
    });
}
