#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_lookup_internal.h"

namespace {

// Appends a local user to *ppTail (the context): 1, 0 when skipped, or -1.
int EachLocal(char *szKey, char *szLine, void *pCtx)
{
    auto *pppTail = static_cast<ORVALOCALUSERINFO ***>(pCtx);
    if (UserINameKind(szKey) != ORVA_ACCOUNT_KIND_LOCAL) {
        return 0;
    }
    char *rgField[4] = {szLine, nullptr, nullptr, nullptr};
    int cField = 1;
    for (char *p = szLine; *p != '\0' && cField < 4; p++) {
        if (*p == ':') {
            *p = '\0';
            rgField[cField++] = p + 1;
        }
    }
    if (cField != 4) {
        return 0;
    }
    char *pColon = strchr(rgField[3], ':');
    if (pColon != nullptr) {
        *pColon = '\0';
    }
    uint32_t uid = 0;
    uint32_t gid = 0;
    if (UserIParseId(rgField[2], &uid) != 0 || UserIParseId(rgField[3], &gid) != 0) {
        return -1;
    }
    if (UserIIsHidden(rgField[0], uid) != 0) {
        return 0;
    }
    auto *pNode = static_cast<ORVALOCALUSERINFO *>(calloc(1, sizeof(ORVALOCALUSERINFO)));
    char *szName = pNode == nullptr ? nullptr : strdup(rgField[0]);
    if (szName == nullptr) {
        free(pNode);
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    pNode->uid = uid;
    pNode->gid = gid;
    pNode->szName = szName;
    **pppTail = pNode;
    *pppTail = &pNode->pNext;
    return 1;
}

// Appends the local users to *ppTail: the count, or -1.
int EnumLocal(ORVAUSERDB *pDb, ORVALOCALUSERINFO ***pppTail)
{
    return UserINameWalk(pDb, EachLocal, pppTail, ORVA_SRC, __LINE__);
}

}  // namespace

extern "C" int ORVALocalUserInfoEnum(ORVALOCALUSERINFO **ppList)
{
    ORVA_CHECK_ARG(NULL != ppList, -1);
    *ppList = nullptr;
    if (UserILockRead() != 0) {
        return -1;
    }
    int ret = -1;
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
    } else {
        ORVALOCALUSERINFO **ppTail = ppList;
        ret = EnumLocal(pDb, &ppTail);
        ORVAUserDBClose(pDb);
    }
    if (UserIUnlockRead() != 0) {
        ret = -1;
    }
    if (ret < 0) {
        ORVALocalUserInfoFree(ppList);
    }
    return ret;
}
