#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/list.h"
#include "user_lookup_internal.h"

// Walks the name file in key order and pushes every listed name of the
// kinds in the mask: the count, or -1.
static int EnumNames(ORVAUSERDB *pDb, OLIBSZLIST **ppList, uint32_t mask)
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
        if (szLine == nullptr) {
            free(szKey);
            break;
        }
        bool fFail = false;
        char *pFirst = strchr(szLine, ':');
        char *pSecond = pFirst == nullptr ? nullptr : strchr(pFirst + 1, ':');
        if ((UserINameKind(szKey) & mask) != 0 && pSecond != nullptr) {
            uint32_t uid = 0;
            if (UserIParseId(pSecond + 1, &uid) != 0) {
                fFail = true;
            } else {
                *pFirst = '\0';
                if (UserIIsHidden(szLine, uid) == 0) {
                    if (OLIBCSzListPush(ppList, szLine) < 0) {
                        fFail = true;
                    } else {
                        count++;
                    }
                }
            }
        }
        free(szKey);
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

extern "C" int ORVAUserEnum(OLIBSZLIST **ppList, uint32_t mask)
{
    ORVA_CHECK_ARG(NULL != ppList && NULL != *ppList && 0 != (mask & 15), -1);
    int count = 0;
    if ((mask & ORVA_USER_ENUM_DOMAIN_USED) != 0) {
        count = ORVAUserPushDomainUserUsed(ppList);
        if (count < 0) {
            return -1;
        }
    }
    if (UserILockRead() != 0) {
        return -1;
    }
    int ret = -1;
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
    } else {
        const int cNames = EnumNames(pDb, ppList, mask);
        ret = cNames < 0 ? -1 : count + cNames;
        ORVAUserDBClose(pDb);
    }
    if (UserIUnlockRead() != 0) {
        ret = -1;
    }
    return ret;
}
