/*
 * Turns the passwd lines of the user database into a linked list of local users that the caller
 * owns. Enum empties the caller's list and walks the lines with EachLocal, which parses one line
 * and appends one node. The two exported functions differ in fAll, which decides what happens to a
 * line without a usable gid.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_lookup_internal.h"

namespace {

constexpr uint32_t kNoId = 0xFFFFFFFFu;

struct LocalCtx {
    ORVALOCALUSERINFO **ppTail;
    // Every name ORVAUserEnum lists, ids or not (the upgrade step's walk);
    // else only the lines that hold both ids.
    bool fAll;
};

// Appends a local user: 1, 0 when skipped, or -1.
int EachLocal(char *szKey, char *szLine, void *pvCtx)
{
    auto *pCtx = static_cast<LocalCtx *>(pvCtx);
    if (UserINameKind(szKey) != ORVA_ACCOUNT_KIND_LOCAL) {
        return 0;
    }
    // The fourth field holds the rest of the line until the cut below: "amy:x:1026:100:Amy:/home"
    // gives "amy", "x", "1026" and "100:Amy:/home", then "100".
    char *rgField[4] = {szLine, nullptr, nullptr, nullptr};
    int cField = 1;
    for (char *p = szLine; *p != '\0' && cField < 4; p++) {
        if (*p == ':') {
            *p = '\0';
            rgField[cField++] = p + 1;
        }
    }
    if (cField < (pCtx->fAll ? 3 : 4)) {
        return 0;
    }
    if (cField == 4) {
        char *pColon = strchr(rgField[3], ':');
        if (pColon != nullptr) {
            *pColon = '\0';
        }
    }
    uint32_t uid = 0;
    uint32_t gid = 0;
    if (UserIParseId(rgField[2], &uid) != 0) {
        return -1;
    }
    // The hidden test below needs the uid as listed, since uid becomes kNoId when the gid is
    // missing or unreadable.
    const uint32_t uidListed = uid;
    if (cField < 4 || UserIParseId(rgField[3], &gid) != 0) {
        if (!pCtx->fAll) {
            return -1;
        }
        uid = kNoId;
        gid = kNoId;
    }
    if (UserIIsHidden(rgField[0], uidListed) != 0) {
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
    *pCtx->ppTail = pNode;
    // ppTail starts at ppList, so the first node becomes the head and later ones keep the walk's
    // order.
    pCtx->ppTail = &pNode->pNext;
    return 1;
}

int Enum(ORVALOCALUSERINFO **ppList, bool fAll)
{
    ORVA_CHECK_ARG(NULL != ppList, -1);
    *ppList = nullptr;
    const int ret = UserIWithDB(ORVA_SRC, __LINE__, [&](ORVAUSERDB *pDb) {
        LocalCtx ctx = {ppList, fAll};
        return UserINameWalk(pDb, EachLocal, &ctx, ORVA_SRC, __LINE__);
    });
    // A failed walk may have appended nodes already; the caller gets null, not part of a list.
    if (ret < 0) {
        ORVALocalUserInfoFree(ppList);
    }
    return ret;
}

}  // namespace

extern "C" int ORVALocalUserInfoEnum(ORVALOCALUSERINFO **ppList)
{
    return Enum(ppList, false);
}

extern "C" int UserILocalUserIdsEnum(ORVALOCALUSERINFO **ppList)
{
    return Enum(ppList, true);
}
