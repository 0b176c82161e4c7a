#include <string.h>

#include "list_internal.h"
#include "orva/errcheck.h"

namespace {

bool IsHole(const OLIBSZLIST *pslList, int32_t i)
{
    return pslList->item[i] == pslList->pEmpty;
}

// Whether an item of pslList (up to nItem, holes skipped) equals szText by strcmp.
bool HasStr(const OLIBSZLIST *pslList, int32_t nItem, const char *szText)
{
    for (int32_t i = 0; i < nItem; i++) {
        if (!IsHole(pslList, i) && strcmp(pslList->item[i], szText) == 0) {
            return true;
        }
    }
    return false;
}

// Whether pslList holds szText, compared by the given sort mode's comparison.
bool HasByMode(const OLIBSZLIST *pslList, const char *szText, int mode)
{
    return (OLIBCSzListICaseMode(mode) ? OLIBCSzListCaseFind(pslList, szText)
                                       : OLIBCSzListFind(pslList, szText)) >= 0;
}

// Pushes the items of pslFrom (holes skipped) onto *ppslTo.
bool PushAll(OLIBSZLIST **ppslTo, const OLIBSZLIST *pslFrom)
{
    for (int32_t i = 0; i < pslFrom->nItem; i++) {
        if (!IsHole(pslFrom, i) && OLIBCSzListPush(ppslTo, pslFrom->item[i]) < 0) {
            return false;
        }
    }
    return true;
}

// Both unsorted: B's items that A lacks are added.
bool OrUnsorted(OLIBSZLIST **ppslResult, const OLIBSZLIST *pslA, const OLIBSZLIST *pslB, bool fNew)
{
    if (fNew && !PushAll(ppslResult, pslA)) {
        return false;
    }
    for (int32_t i = 0; i < pslB->nItem; i++) {
        if (IsHole(pslB, i)) {
            continue;
        }
        // In place the search also sees what was added, so B's duplicates
        // come in once; a new list is searched in A only.
        bool fHas = fNew ? HasStr(pslA, pslA->nItem, pslB->item[i])
                         : HasStr(*ppslResult, (*ppslResult)->nItem, pslB->item[i]);
        if (!fHas && OLIBCSzListPush(ppslResult, pslB->item[i]) < 0) {
            return false;
        }
    }
    return true;
}

// A unsorted, B sorted: B's items, and A's items that B lacks.
bool OrIntoUnsorted(OLIBSZLIST **ppslResult, const OLIBSZLIST *pslA, const OLIBSZLIST *pslB, bool fNew)
{
    int32_t nA = fNew ? pslA->nItem : (*ppslResult)->nItem;
    if (!PushAll(ppslResult, pslB)) {
        return false;
    }
    if (fNew) {
        for (int32_t i = 0; i < nA; i++) {
            if (!IsHole(pslA, i) && !HasByMode(pslB, pslA->item[i], pslB->sortMode) &&
                OLIBCSzListPush(ppslResult, pslA->item[i]) < 0) {
                return false;
            }
        }
        return true;
    }
    // In place: drop A's own copies of what B brought.
    for (int32_t i = nA - 1; i >= 0; i--) {
        if (HasByMode(pslB, (*ppslResult)->item[i], pslB->sortMode)) {
            OLIBCSzListRemove(*ppslResult, i);
        }
    }
    return true;
}

// A sorted, B unsorted: B's items that the result lacks (by A's order).
bool OrFromUnsorted(OLIBSZLIST **ppslResult, const OLIBSZLIST *pslA, const OLIBSZLIST *pslB, int modeA, bool fNew)
{
    if (fNew && !PushAll(ppslResult, pslA)) {
        return false;
    }
    for (int32_t i = 0; i < pslB->nItem; i++) {
        if (!IsHole(pslB, i) && !HasByMode(*ppslResult, pslB->item[i], modeA) &&
            OLIBCSzListPush(ppslResult, pslB->item[i]) < 0) {
            return false;
        }
    }
    return true;
}

// Both sorted the same way: a merge walk. The result is unsorted here and
// sorted by the caller.
bool OrMerge(OLIBSZLIST **ppslResult, const OLIBSZLIST *pslA, const OLIBSZLIST *pslB, int mode, bool fNew)
{
    bool fCase = OLIBCSzListICaseMode(mode);
    // In place, A is the result: its items keep their indexes while B's are
    // pushed at its end; re-read it after every push, the block may move.
    auto itemA = [&](int32_t i) { return fNew ? pslA->item[i] : (*ppslResult)->item[i]; };
    int32_t nA = fNew ? pslA->nItem : (*ppslResult)->nItem;
    int32_t iA = 0;
    int32_t iB = 0;
    while (iA < nA && iB < pslB->nItem) {
        int r = OLIBCSzListICompare(pslB->item[iB], itemA(iA), fCase);
        if (r == -2) {
            return false;
        }
        if (r < 0) {
            if (OLIBCSzListPush(ppslResult, pslB->item[iB]) < 0) {
                return false;
            }
            iB++;
            continue;
        }
        if (fNew && OLIBCSzListPush(ppslResult, itemA(iA)) < 0) {
            return false;
        }
        iA++;
        if (r == 0) {
            iB++;
        }
    }
    for (; fNew && iA < nA; iA++) {
        if (OLIBCSzListPush(ppslResult, itemA(iA)) < 0) {
            return false;
        }
    }
    for (; iB < pslB->nItem; iB++) {
        if (OLIBCSzListPush(ppslResult, pslB->item[iB]) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" OLIBSZLIST *OLIBCSzListOr(OLIBSZLIST **ppslList, const OLIBSZLIST *pslOther, int flag)
{
    ORVA_CHECK_ARG_QUIET(nullptr != ppslList, nullptr);
    ORVA_CHECK_ARG_QUIET(nullptr != *ppslList, nullptr);
    ORVA_CHECK_ARG_QUIET(nullptr != pslOther, nullptr);
    ORVA_CHECK_ARG_QUIET(0 == flag || OLIB_LIST_OR_NEW == flag, nullptr);
    int modeA = (*ppslList)->sortMode;
    int modeB = pslOther->sortMode;
    ORVA_CHECK_ARG_QUIET(OLIB_LIST_SORT_NONE == modeA || OLIB_LIST_SORT_NONE == modeB || modeA == modeB, nullptr);

    bool fNew = flag == OLIB_LIST_OR_NEW;
    const OLIBSZLIST *pslA = *ppslList;
    OLIBSZLIST *pslResult = nullptr;
    if (fNew) {
        int64_t cbUsed = int64_t{pslA->cbTotal} - pslA->cbFree + pslOther->cbTotal - pslOther->cbFree;
        if (cbUsed > INT32_MAX) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        pslResult = OLIBCSzListAlloc(static_cast<int>(cbUsed));
        if (pslResult == nullptr) {
            return nullptr;
        }
    } else {
        OLIBCSzListCompact(*ppslList);
        // The union of a list with itself: pushing would free the block
        // that the second list is read from.
        if (pslOther == *ppslList) {
            return *ppslList;
        }
    }
    OLIBSZLIST **ppslResult = fNew ? &pslResult : ppslList;
    // Pushes into a sorted list would place, not append: the result is
    // unsorted while it is built, and sorted again where the order asks.
    if (!fNew) {
        (*ppslList)->sortMode = OLIB_LIST_SORT_NONE;
    }

    bool fOk;
    int modeResult;
    if (modeA == OLIB_LIST_SORT_NONE && modeB == OLIB_LIST_SORT_NONE) {
        fOk = OrUnsorted(ppslResult, pslA, pslOther, fNew);
        modeResult = OLIB_LIST_SORT_NONE;
    } else if (modeA == OLIB_LIST_SORT_NONE) {
        fOk = OrIntoUnsorted(ppslResult, pslA, pslOther, fNew);
        modeResult = OLIB_LIST_SORT_NONE;
    } else if (modeB == OLIB_LIST_SORT_NONE) {
        fOk = OrFromUnsorted(ppslResult, pslA, pslOther, modeA, fNew);
        modeResult = fNew ? OLIB_LIST_SORT_NONE : modeA;
    } else {
        fOk = OrMerge(ppslResult, pslA, pslOther, modeA, fNew);
        modeResult = modeA;
    }
    if (!fOk) {
        if (fNew) {
            OLIBCSzListFree(pslResult);
        } else {
            // What was added stays; the list keeps its order.
            OLIBCSzListSort(*ppslList, modeA);
        }
        return nullptr;
    }
    OLIBCSzListSort(*ppslResult, modeResult);
    return *ppslResult;
}
