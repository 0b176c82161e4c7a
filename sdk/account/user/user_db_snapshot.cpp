/*
 * Remembers all values stored under chosen database keys so that a failed change can be undone.
 * Adding a key reads its records at once into a slot of heap copies; restoring deletes each
 * remembered key and writes the copies back. A key must therefore be added before it is changed,
 * and the snapshot must be freed at the end whether or not it was restored, because the slots own
 * their copies.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "user_internal.h"

namespace {

void FreeSlot(UserISnapshotSlot *pSlot)
{
    for (size_t i = 0; i < pSlot->cValues; i++) {
        // The values can be account records, so each copy is wiped before its memory goes back to
        // the heap.
        explicit_bzero(pSlot->rgValues[i].p, pSlot->rgValues[i].cb);
        free(pSlot->rgValues[i].p);
    }
    free(pSlot->rgValues);
    pSlot->rgValues = nullptr;
    pSlot->cValues = 0;
}

int AddValue(UserISnapshotSlot *pSlot, const void *p, size_t cb)
{
    UserISnapshotValue *rgNew = static_cast<UserISnapshotValue *>(
        realloc(pSlot->rgValues, (pSlot->cValues + 1) * sizeof(UserISnapshotValue)));
    if (rgNew == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Stored before the next allocation: realloc may have moved the array, and the slot must own
    // the new block even if the copy below fails. The count rises only once the new entry is
    // complete, so FreeSlot never meets a half-filled one.
    pSlot->rgValues = rgNew;
    void *pCopy = malloc(cb);
    if (pCopy == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    memcpy(pCopy, p, cb);
    rgNew[pSlot->cValues].p = pCopy;
    rgNew[pSlot->cValues].cb = cb;
    pSlot->cValues++;
    return 0;
}

// Every record of the key, in stored order (the cursor meets a key's
// duplicates in that order).
int ReadSlot(UserISnapshotSlot *pSlot)
{
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    orva::ScopeExit freeBuffers([&] {
        if (pValue != nullptr) {
            explicit_bzero(pValue, cbValue);
        }
        OLIBCBdbFree(pKey);
        OLIBCBdbFree(pValue);
    });
    if (OLIBCCheckAndRealloc(&pKey, &cbKey, pSlot->cbKey) != 0) {
        return -1;
    }
    memcpy(pKey, pSlot->szKey, pSlot->cbKey);
    // The cursor takes the wanted key through the same buffer and length in which it returns the
    // key it found, so the length is set back from the allocated size to the key's own.
    cbKey = pSlot->cbKey;
    OLIBCBdbCursorSetType(pSlot->pDb, OLIB_BDB_CURSOR_KEY);
    int ret = OLIBCBdbCursorGet(pSlot->pDb, 0, &pKey, &cbKey, &pValue, &cbValue);
    OLIBCBdbCursorSetType(pSlot->pDb, OLIB_BDB_CURSOR_NEXT);
    while (ret == 0 && cbKey == pSlot->cbKey && memcmp(pKey, pSlot->szKey, cbKey) == 0) {
        if (AddValue(pSlot, pValue, cbValue) != 0) {
            return -1;
        }
        ret = OLIBCBdbCursorGet(pSlot->pDb, 0, &pKey, &cbKey, &pValue, &cbValue);
    }
    // The loop also ends on the first record of another key, with ret still 0. Running off the end
    // of the database is just as normal; other read errors fail.
    if (ret != 0 && OLIBCErrGet() != ORVA_ERR_DB_END) {
        return -1;
    }
    return 0;
}

}  // namespace

int UserISnapshotAdd(UserISnapshot *pSnap, OLIBBDB *pDb, const char *szKey)
{
    const size_t cbKey = strlen(szKey) + 1;
    for (size_t i = 0; i < pSnap->cSlots; i++) {
        if (pSnap->rgSlots[i].pDb == pDb && pSnap->rgSlots[i].cbKey == cbKey &&
            memcmp(pSnap->rgSlots[i].szKey, szKey, cbKey) == 0) {
            // A key added twice keeps its first reading, which is the state before any change made
            // in between.
            return 0;
        }
    }
    if (pSnap->cSlots == USER_SNAPSHOT_SLOTS || cbKey > sizeof(pSnap->rgSlots[0].szKey)) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    // The slot is counted before it is read, so after a failed read UserISnapshotFree still
    // releases the values already copied.
    UserISnapshotSlot *pSlot = &pSnap->rgSlots[pSnap->cSlots++];
    pSlot->pDb = pDb;
    memcpy(pSlot->szKey, szKey, cbKey);
    pSlot->cbKey = cbKey;
    pSlot->rgValues = nullptr;
    pSlot->cValues = 0;
    return ReadSlot(pSlot);
}

int UserISnapshotRestore(const UserISnapshot *pSnap)
{
    int ret = 0;
    for (size_t i = 0; i < pSnap->cSlots; i++) {
        const UserISnapshotSlot *pSlot = &pSnap->rgSlots[i];
        // A key that is already gone is no failure. On other delete errors the old values are not
        // added, as they would join the records still there; the remaining slots are still
        // restored.
        if (OLIBCBdbDelete(pSlot->pDb, pSlot->szKey, pSlot->cbKey) != 0 && OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
            ret = -1;
            continue;
        }
        for (size_t j = 0; j < pSlot->cValues; j++) {
            if (OLIBCBdbSet(pSlot->pDb, pSlot->szKey, pSlot->cbKey, pSlot->rgValues[j].p, pSlot->rgValues[j].cb) !=
                0) {
                ret = -1;
            }
        }
    }
    return ret;
}

void UserISnapshotFree(UserISnapshot *pSnap)
{
    for (size_t i = 0; i < pSnap->cSlots; i++) {
        FreeSlot(&pSnap->rgSlots[i]);
    }
    pSnap->cSlots = 0;
}
