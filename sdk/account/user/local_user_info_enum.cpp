#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_lookup_internal.h"

namespace {

// Appends the local users to *ppTail: the count, or -1.
int EnumLocal(ORVAUSERDB *pDb, ORVALOCALUSERINFO ***pppTail)
{
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    int count = 0;
    int ret = -1;
    OLIBCBdbCursorSetType(pDb->pPWDName, OLIB_BDB_CURSOR_FIRST);
    for (;;) {
        if (OLIBCBdbCursorGet(pDb->pPWDName, 1, &pKey, &cbKey, &pValue, &cbValue) != 0) {
            if (OLIBCErrGet() == ORVA_ERR_DB_END) {
                ret = count;
            } else {
                ORVA_ERR_SET(ORVA_ERR_CURSOR_ENUM);
            }
            break;
        }
        char *szKey = UserIValueText(pKey, cbKey);
        char *szLine = szKey == nullptr ? nullptr : UserIValueText(pValue, cbValue);
        const bool fLocal = szKey != nullptr && UserINameKind(szKey) == ORVA_ACCOUNT_KIND_LOCAL;
        free(szKey);
        if (szLine == nullptr) {
            break;
        }
        bool fFail = false;
        char *rgField[4] = {szLine, nullptr, nullptr, nullptr};
        int cField = 1;
        for (char *p = szLine; *p != '\0' && cField < 4; p++) {
            if (*p == ':') {
                *p = '\0';
                rgField[cField++] = p + 1;
            }
        }
        if (fLocal && cField == 4) {
            char *pColon = strchr(rgField[3], ':');
            if (pColon != nullptr) {
                *pColon = '\0';
            }
            uint32_t uid = 0;
            uint32_t gid = 0;
            if (UserIParseId(rgField[2], &uid) != 0 || UserIParseId(rgField[3], &gid) != 0) {
                fFail = true;
            } else if (UserIIsHidden(rgField[0], uid) == 0) {
                auto *pNode = static_cast<ORVALOCALUSERINFO *>(calloc(1, sizeof(ORVALOCALUSERINFO)));
                char *szName = pNode == nullptr ? nullptr : strdup(rgField[0]);
                if (szName == nullptr) {
                    free(pNode);
                    ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
                    fFail = true;
                } else {
                    pNode->uid = uid;
                    pNode->gid = gid;
                    pNode->szName = szName;
                    **pppTail = pNode;
                    *pppTail = &pNode->pNext;
                    count++;
                }
            }
        }
        free(szLine);
        if (fFail) {
            break;
        }
    }
    OLIBCBdbCursorSetType(pDb->pPWDName, OLIB_BDB_CURSOR_NEXT);
    OLIBCBdbFree(pKey);
    OLIBCBdbFree(pValue);
    return ret;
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
