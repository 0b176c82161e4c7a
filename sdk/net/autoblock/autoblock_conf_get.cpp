/*
 * Loads the three auto block limits from the settings file into the caller's structure. The wanted
 * keys are collected in a list, the file is read into a hash under a shared lock, and each text
 * value is turned into a bounded number. The structure is written only after the read succeeded,
 * so a failed call leaves it as it was.
 */
#include <errno.h>
#include <stdlib.h>

#include "orva/autoblock.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/list.h"
#include "orva/lock.h"

namespace {

// Missing: 0; above the bound or negative (the stored value compared
// unsigned): the bound.
int32_t Bounded(const OLIBSZHASH *pshValues, const char *szKey, int32_t max)
{
    const char *szValue = OLIBCSzHashGetValue(pshValues, szKey);
    if (szValue == nullptr) {
        return 0;
    }
    // strtoll reports overflow through errno and leaves it alone on success, so a stale ERANGE
    // would make a good value look too large.
    errno = 0;
    long long value = strtoll(szValue, nullptr, 10);
    // With max 100, "250" and "-1" both give 100, while text without leading digits parses as 0.
    if (errno == ERANGE || value < 0 || value > max) {
        return max;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int ORVAAutoBlockConfGet(ORVAAUTOBLOCKCONF *pConf)
{
    ORVA_CHECK_ARG_QUIET(pConf != nullptr, -1);
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(512);
    OLIBSZHASH *pshValues = OLIBCSzHashAlloc(512);
    // Both pointers are held by reference because the push and read calls take their addresses and
    // can replace them.
    orva::ScopeExit freeAll([&] {
        OLIBCSzListFree(pslKeys);
        OLIBCSzHashFree(pshValues);
    });
    if (pslKeys == nullptr || pshValues == nullptr || OLIBCSzListPush(&pslKeys, ORVA_AUTOBLOCK_KEY_ATTEMPTS) < 0 ||
        OLIBCSzListPush(&pslKeys, ORVA_AUTOBLOCK_KEY_ATTEMPT_MIN) < 0 ||
        OLIBCSzListPush(&pslKeys, ORVA_AUTOBLOCK_KEY_EXPIRED_DAY) < 0) {
        ORVA_LOG("Out of memory!!");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
        ORVA_LOG("OLIBCFileLock() failed!! file=[%s], orvaerr=[0x%04X]", ORVA_INFO_CONF, OLIBCErrGet());
        return -1;
    }
    int nKeys = OLIBCFileGetKeys(ORVA_INFO_CONF, pslKeys, &pshValues, "=");
    OLIBCFileUnlock(ORVA_LOCK_ORVAINFO);
    if (nKeys < 0) {
        ORVA_LOG("OLIBCFileGetKeys() failed!! szFile=[%s], orvaerr=[0x%04X]", ORVA_INFO_CONF, OLIBCErrGet());
        return -1;
    }
    pConf->nAttempts = Bounded(pshValues, ORVA_AUTOBLOCK_KEY_ATTEMPTS, ORVA_AUTOBLOCK_MAX_ATTEMPTS);
    pConf->nAttemptMin = Bounded(pshValues, ORVA_AUTOBLOCK_KEY_ATTEMPT_MIN, ORVA_AUTOBLOCK_MAX_ATTEMPT_MIN);
    pConf->nExpiredDay = Bounded(pshValues, ORVA_AUTOBLOCK_KEY_EXPIRED_DAY, ORVA_AUTOBLOCK_MAX_EXPIRED_DAY);
    return 0;
}
