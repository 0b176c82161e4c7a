/*
 * Decides from a section's keys whether a load keeps it. Load calls one of the three public tests
 * for each section before a node is built, so they work on raw text values. Flags that are set
 * narrow the result, and a filter with none of the tested flags lets the section through.
 */
#include <string.h>

#include "iscsi_internal.h"

namespace orva::iscsi {

namespace {

bool IsLoadAll(const ISCSI_FILTER *pFilter)
{
    // Compares the whole flags word: load-all combined with a further bit is treated as a
    // selective filter.
    return pFilter->flags == ISCSI_FILTER_LOAD_ALL;
}

// A backup object passes only filters other than "load all".
bool NotBackup(const OLIBSZHASH *pshHash)
{
    // Without the key the section counts as an ordinary object; only a value that parses to 1
    // marks a backup.
    const char *szBkp = OLIBCSzHashGetValue(pshHash, "bkp_obj");
    return szBkp == nullptr || ParseInt(szBkp) != 1;
}

// A missing key fails the test that needs it.
bool NumberIs(const OLIBSZHASH *pshHash, const char *szKey, int32_t value)
{
    const char *sz = OLIBCSzHashGetValue(pshHash, szKey);
    return sz != nullptr && ParseInt(sz) == value;
}

// An exact match that respects case. A null value in the filter matches nothing.
bool TextIs(const OLIBSZHASH *pshHash, const char *szKey, const char *szValue)
{
    const char *sz = OLIBCSzHashGetValue(pshHash, szKey);
    return sz != nullptr && szValue != nullptr && strcmp(sz, szValue) == 0;
}

bool NumberIn(const OLIBSZHASH *pshHash, const char *szKey, const int32_t *pList, int32_t nList)
{
    const char *sz = OLIBCSzHashGetValue(pshHash, szKey);
    if (sz == nullptr) {
        return false;
    }
    int32_t value = ParseInt(sz);
    for (int32_t i = 0; i < nList; i++) {
        if (pList[i] == value) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool TargetPasses(const ISCSI_FILTER *pFilter, const OLIBSZHASH *pshHash)
{
    if (IsLoadAll(pFilter)) {
        return NotBackup(pshHash);
    }
    const uint32_t flags = pFilter->flags;
    bool fPass = true;
    if (flags & ISCSI_FILTER_TID) {
        // A single tid takes precedence, and the list is then not looked at. A list flag with a
        // null or empty list sets no restriction.
        fPass = NumberIs(pshHash, "tid", pFilter->tid);
    } else if ((flags & ISCSI_FILTER_TID_LIST) && pFilter->pTidList != nullptr && pFilter->nTid > 0) {
        fPass = NumberIn(pshHash, "tid", pFilter->pTidList, pFilter->nTid);
    }
    if (fPass && (flags & ISCSI_FILTER_TARGET_NAME)) {
        fPass = TextIs(pshHash, "name", pFilter->szTargetName);
    }
    if (fPass && (flags & ISCSI_FILTER_IQN)) {
        fPass = TextIs(pshHash, "iqn", pFilter->szIqn);
    }
    return fPass;
}

bool LunPasses(const ISCSI_FILTER *pFilter, const OLIBSZHASH *pshHash)
{
    if (IsLoadAll(pFilter)) {
        return NotBackup(pshHash);
    }
    const uint32_t flags = pFilter->flags;
    bool fPass = true;
    if (flags & ISCSI_FILTER_ROOT_PATH) {
        fPass = TextIs(pshHash, "rootpath", pFilter->szRootPath);
    }
    if (fPass && (flags & ISCSI_FILTER_LUN_NAME)) {
        fPass = TextIs(pshHash, "name", pFilter->szLunName);
    }
    // The single lid is combined with the path and name tests and, by returning here, keeps the
    // list below from being used.
    if (flags & ISCSI_FILTER_LID) {
        return fPass && NumberIs(pshHash, "lid", pFilter->lid);
    }
    // The lid list decides alone, whatever the tests before gave.
    if ((flags & ISCSI_FILTER_LID_LIST) && pFilter->pLidList != nullptr && pFilter->nLid > 0) {
        // With name "a" and lid list {3, 5}, a section named "b" with lid 5 passes.
        return NumberIn(pshHash, "lid", pFilter->pLidList, pFilter->nLid);
    }
    return fPass;
}

bool MappingPasses(const ISCSI_FILTER *pFilter, const OLIBSZHASH *pshHash)
{
    if (IsLoadAll(pFilter)) {
        // Mappings have no backup test, so load-all takes every section.
        return true;
    }
    const uint32_t flags = pFilter->flags;
    // Each flag that is set must match. With tid 2 and lid 3 flagged, a section with tid 2 and lid
    // 4 fails, whatever its lun.
    return (!(flags & ISCSI_FILTER_TID) || NumberIs(pshHash, "tid", pFilter->tid)) &&
           (!(flags & ISCSI_FILTER_LID) || NumberIs(pshHash, "lid", pFilter->lid)) &&
           (!(flags & ISCSI_FILTER_LUN) || NumberIs(pshHash, "lun", pFilter->lun));
}

}  // namespace orva::iscsi
