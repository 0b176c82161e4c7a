/*
 * Stores changed auto block limits in the settings file and then asks the FTP server to reload.
 * The present values come from ORVAAutoBlockConfGet and are compared one by one with the wanted
 * ones; only differing keys go into the hash that is written back. A failed lock, read or write
 * returns -1 before the reload is requested.
 */
#include <stdio.h>

#include "orva/autoblock.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/lock.h"
#include "orva/service.h"

namespace {

constexpr uint32_t kServiceFtp = 0x10;
constexpr uint32_t kActionReload = 4;

}  // namespace

extern "C" int ORVAAutoBlockConfSet(const ORVAAUTOBLOCKCONF *pConf)
{
    ORVA_CHECK_ARG_QUIET(pConf != nullptr, -1);
    OLIBSZHASH *pshSet = OLIBCSzHashAlloc(512);
    if (pshSet == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeSet([&] { OLIBCSzHashFree(pshSet); });
    // The comparison and the write under one exclusive hold: a value changed
    // by another writer in between is not taken for ours.
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_LOG("OLIBCFileLock() failed!! file=[%s], orvaerr=[0x%04X]", ORVA_INFO_CONF, OLIBCErrGet());
        return -1;
    }
    {
        // The inner block ends this guard's scope ahead of the reload, and the early returns
        // inside it unlock too.
        orva::ScopeExit unlock([] { OLIBCFileUnlock(ORVA_LOCK_ORVAINFO); });
        ORVAAUTOBLOCKCONF current;
        if (ORVAAutoBlockConfGet(&current) != 0) {
            ORVA_LOG("Fail to get original auto block configuration from /etc/orvainfo.conf, orvaerr=[0x%04X]",
                     OLIBCErrGet());
            return -1;
        }
        const struct {
            const char *szKey;
            int32_t now;
            int32_t wanted;
        } keys[] = {
            {ORVA_AUTOBLOCK_KEY_ATTEMPTS, current.nAttempts, pConf->nAttempts},
            {ORVA_AUTOBLOCK_KEY_ATTEMPT_MIN, current.nAttemptMin, pConf->nAttemptMin},
            {ORVA_AUTOBLOCK_KEY_EXPIRED_DAY, current.nExpiredDay, pConf->nExpiredDay},
        };
        // With 10, 5 and 0 stored and 10, 5 and 7 wanted, only the expiry key is queued. A missing
        // key reads as 0, so wanting 0 there writes nothing.
        for (const auto &key : keys) {
            if (key.now == key.wanted) {
                continue;
            }
            char szValue[16];
            snprintf(szValue, sizeof(szValue), "%d", key.wanted);
            if (OLIBCSzHashSetValue(&pshSet, key.szKey, szValue) < 0) {
                ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
                return -1;
            }
        }
        // An empty set leaves the file untouched, yet the reload below is still requested.
        if (pshSet->nUsed > 0 && OLIBCFileSetKeys(ORVA_INFO_CONF, pshSet, nullptr, "%s=\"%s\"\n") < 0) {
            ORVA_LOG("OLIBCFileSetKeys() failed!! szFile=[%s], orvaerr=[0x%04X]", ORVA_INFO_CONF, OLIBCErrGet());
            return -1;
        }
    }
    // The FTP server reads the settings on reload; the change stands even
    // when the reload cannot be had.
    (void)OLIBNetService(kServiceFtp, kActionReload, nullptr);
    return 0;
}
