/*
 * Stores a share under the key made from its name, as an addition, a change or a rename depending
 * on the old name. The value is packed and the keys are compared before anything is modified; then
 * the old record is removed and the new one written, with the old one put back if that write
 * fails.
 */
#include <endian.h>
#include <string.h>

#include "orva/errcheck.h"
#include "share_internal.h"

namespace {

// ORVAShareDBPack writes the value's total size, header included, as a big-endian word at byte 44.
size_t PackedLength(const void *pValue)
{
    uint32_t cb;
    memcpy(&cb, static_cast<const unsigned char *>(pValue) + 44, 4);
    return be32toh(cb);
}

}  // namespace

extern "C" int ORVAShareDBSet(ORVASHAREDB *pShareDb, const char *szOldName, const ORVASHARE *pShare)
{
    ORVA_CHECK_ARG_QUIET(pShareDb != nullptr && pShareDb->pDb != nullptr && pShare != nullptr, -1);
    OLIBBDB *pDb = pShareDb->pDb;
    // Everything that can refuse the record runs before the stored one is
    // touched: a refused change must not lose the share.
    ORVASHARE *pCopy = ORVAShareAlloc(pShare);
    if (pCopy == nullptr) {
        return -1;
    }
    void *pValue = ORVAShareDBPack(pCopy);
    ORVAShareFree(pCopy);
    if (pValue == nullptr) {
        return -1;
    }
    orva::ScopeExit freeValue([&] { ORVAShareFree(pValue); });
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    const int cbKey = ShareIKeyOfName(pShare->szName, szKey);
    if (cbKey < 0) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper [%s] failed.", pShare->szName);
        return -1;
    }
    char szOldKey[OLIB_BDB_KEY_NAME_SIZE];
    int cbOldKey = -1;
    if (szOldName != nullptr) {
        cbOldKey = ShareIKeyOfName(szOldName, szOldKey);
        if (cbOldKey < 0) {
            ORVA_LOG("OLIBCUnicodeUTF8StrUpper [%s] failed.", szOldName);
            return -1;
        }
    }
    // Without an old name cbOldKey is -1 and cannot equal cbKey, so the unset szOldKey is never
    // compared. A change of case only, "Docs" to "docs", gives the same upper-cased key and skips
    // the conflict check.
    const bool fSameKey = cbOldKey == cbKey && memcmp(szOldKey, szKey, static_cast<size_t>(cbKey)) == 0;
    if (!fSameKey) {
        // A new name, or a rename onto a name another share holds (which
        // would silently replace that share).
        void *pOther = nullptr;
        size_t cbOther = 0;
        const int found = OLIBCBdbGet(pDb, szKey, static_cast<size_t>(cbKey), &pOther, &cbOther);
        OLIBCBdbFree(pOther);
        if (found == 0) {
            ORVA_ERR_SET(ORVA_ERR_SHARE_EXISTS);
            return -1;
        }
        // Only a definite "not found" shows that the name is free; any other error refuses the
        // change.
        if (OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
            return -1;
        }
    }
    void *pOld = nullptr;
    size_t cbOld = 0;
    orva::ScopeExit freeOld([&] { OLIBCBdbFree(pOld); });
    bool fHadOld = false;
    if (cbOldKey > 0) {
        // Read before the delete, as this copy is what the restore below writes back.
        fHadOld = OLIBCBdbGet(pDb, szOldKey, static_cast<size_t>(cbOldKey), &pOld, &cbOld) == 0;
        OLIBCBdbDelete(pDb, szOldKey, static_cast<size_t>(cbOldKey));
    }
    if (OLIBCBdbSet(pDb, szKey, static_cast<size_t>(cbKey), pValue, PackedLength(pValue)) != 0) {
        // Saved because the restoring write may set an error of its own, and the caller needs the
        // first one.
        const uint32_t code = OLIBCErrGet();
        if (fHadOld && OLIBCBdbSet(pDb, szOldKey, static_cast<size_t>(cbOldKey), pOld, cbOld) != 0) {
            ORVA_LOG("restoring share [%s] failed. orvaerr=0x%04X", szOldName, OLIBCErrGet());
        }
        ORVA_ERR_SET(code);
        return -1;
    }
    return 0;
}
