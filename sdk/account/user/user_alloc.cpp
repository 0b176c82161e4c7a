/*
 * Builds a user record as one block: the ORVAUSER, then its strings packed behind it, with the
 * string fields pointing into the block itself. An existing record passed in is reused or grown,
 * and its recorded capacity tells how much room it has. The arguments are checked and measured
 * first, since the copying in CopyString has no bounds check of its own.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "user_internal.h"

namespace {

// Both ends count as inside: for a block at 1000 with cb 200, address 1200 is inside and 1201 is
// not. Null is outside.
bool PointsInto(const char *sz, const char *pStart, size_t cb)
{
    // Compared as addresses: the strings may come from any block.
    const uintptr_t p = reinterpret_cast<uintptr_t>(sz);
    const uintptr_t start = reinterpret_cast<uintptr_t>(pStart);
    return sz != nullptr && p >= start && p <= start + cb;
}

// A null text takes no room and leaves the cursor where it is: its field shares pLast, so the
// record's string fields are never null.
char *CopyString(char **ppCursor, const char *szText, char *pLast)
{
    if (szText == nullptr) {
        return pLast;
    }
    char *szField = *ppCursor;
    const size_t cb = strlen(szText) + 1;
    memcpy(szField, szText, cb);
    *ppCursor += cb;
    return szField;
}

}  // namespace

extern "C" int ORVAUserAlloc(ORVAUSER **ppUser, const char *szName, const char *szPassword, uint32_t uid,
                             uint32_t gid, const char *szDescription, const char *szHome, const char *szShell,
                             int32_t expireDay, uint32_t fCannotChangePassword, const char *szMail)
{
    ORVA_CHECK_ARG(((void *)0) != ppUser, -1);
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    const char *rgsz[] = {szName, szPassword, szDescription, szHome, szShell, szMail};
    ORVAUSER *pOld = *ppUser;
    if (pOld != nullptr) {
        for (const char *sz : rgsz) {
            // Growing the block may move it, and the copying overwrites it, so a string of the old
            // record has to be copied by the caller before the call.
            if (PointsInto(sz, reinterpret_cast<const char *>(pOld), pOld->cbCapacity)) {
                ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
                return -1;
            }
        }
    }
    // Read only once known not to be the block's own (its end included).
    ORVA_CHECK_ARG('\0' != szName[0], -1);
    // With name "amy", password "x" and the rest null this comes to sizeof(ORVAUSER) + 4 + 2.
    size_t cbNeed = sizeof(ORVAUSER);
    for (const char *sz : rgsz) {
        if (sz != nullptr) {
            cbNeed += strlen(sz) + 1;
        }
    }
    if (cbNeed > UINT32_MAX) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    void *pBlock = pOld;
    size_t cbAlloc = pOld != nullptr ? pOld->cbCapacity : 0;
    if (OLIBCCheckAndRealloc(&pBlock, &cbAlloc, cbNeed) != 0) {
        // A failed growth has freed the old block.
        *ppUser = static_cast<ORVAUSER *>(pBlock);
        ORVA_LOG("OLIBCCheckAndRealloc failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    ORVAUSER *pUser = static_cast<ORVAUSER *>(pBlock);
    *ppUser = pUser;
    char *pBytes = static_cast<char *>(pBlock);
    // The null strings' empty text: the last string's NUL in an exact block,
    // a stale byte of a reused larger one.
    char *pLast = pBytes + cbAlloc - 1;
    *pLast = '\0';
    char *pCursor = pBytes + sizeof(ORVAUSER);
    pUser->szName = CopyString(&pCursor, szName, pLast);
    pUser->szPassword = CopyString(&pCursor, szPassword, pLast);
    pUser->szDescription = CopyString(&pCursor, szDescription, pLast);
    pUser->szHome = CopyString(&pCursor, szHome, pLast);
    pUser->szShell = CopyString(&pCursor, szShell, pLast);
    pUser->szMail = CopyString(&pCursor, szMail, pLast);
    pUser->uid = uid;
    pUser->gid = gid;
    pUser->expireDay = expireDay;
    pUser->fCannotChangePassword = fCannotChangePassword;
    pUser->kind = UserINameKind(szName);
    pUser->privilege = 0;
    pUser->cbCapacity = static_cast<uint32_t>(cbAlloc);
    return 0;
}
