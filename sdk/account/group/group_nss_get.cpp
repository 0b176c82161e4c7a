/*
 * Fetches one group from the name service with the reentrant C library calls, enlarging the buffer
 * until the entry fits. The strings in pEntry->gr point into pEntry->pBuf, so they last only as
 * long as the entry.
 */
#include <errno.h>
#include <stdlib.h>

#include "group_lookup_internal.h"
#include "orva/errcheck.h"

namespace {
constexpr size_t kcbFirst = 65536;
constexpr size_t kcbLimit = 0x10000000;
}  // namespace

int GroupINssGet(const char *szName, uint32_t gid, GroupINssEntry *pEntry)
{
    struct group *pGr = nullptr;
    int err = 0;
    for (size_t cb = kcbFirst;; cb *= 2) {
        if (cb > kcbLimit) {
            if (szName != nullptr) {
                ORVA_LOG("getgrnam_r failed. [%s]. Too many buffer needed.", szName);
            } else {
                ORVA_LOG("getgrgid_r failed. [%u]. Too many buffer needed.", gid);
            }
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        // On failure realloc keeps the old block, which pEntry still holds and frees in its
        // destructor.
        char *pNew = static_cast<char *>(realloc(pEntry->pBuf, cb));
        if (pNew == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        pEntry->pBuf = pNew;
        pEntry->cbBuf = cb;
        err = szName != nullptr ? getgrnam_r(szName, &pEntry->gr, pEntry->pBuf, cb, &pGr)
                                : getgrgid_r(static_cast<gid_t>(gid), &pEntry->gr, pEntry->pBuf, cb, &pGr);
        // Only ERANGE means the buffer was too short; any other result is final.
        if (err != ERANGE) {
            break;
        }
    }
    if (pGr == nullptr) {
        ORVA_ERR_SET(err == 0 ? ORVA_ERR_GROUP_NOT_EXIST : ORVA_ERR_NOT_DONE);
        return -1;
    }
    return 0;
}
