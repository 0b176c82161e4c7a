/*
 * Loads the SMS settings section of ORVA_SMS_CONF into a newly allocated ORVASMSCONF.
 * ORVASmsConfGet reads the section into a hash, and Fill copies each value out and decrypts the
 * password. One missing key fails the whole load, and the partly filled structure is then
 * released. On success the caller owns the result and gives it back with ORVASmsConfFree.
 */
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "orva/crypt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "sms_internal.h"

using namespace orva::sms;

namespace {

// On false, pConf may be partly filled; the caller frees it.
bool Fill(ORVASMSCONF *pConf, const OLIBSZHASH *pshHash)
{
    char *szEnable = nullptr;
    if (!TakeKey(pshHash, "sms_enable", &szEnable, ORVA_SRC, __LINE__)) {
        return false;
    }
    // The comparison is case-sensitive: "Yes" counts as disabled.
    pConf->fEnabled = strcmp(szEnable, "yes") == 0 ? 1 : 0;
    free(szEnable);
    char *szStored = nullptr;
    // The temporary szStored is taken last, so a failure anywhere in this chain leaves no copy of
    // it to free.
    if (!TakeKey(pshHash, "server", &pConf->szServer, ORVA_SRC, __LINE__) ||
        !TakeKey(pshHash, "user", &pConf->szUser, ORVA_SRC, __LINE__) ||
        !TakeKey(pshHash, "passwd", &szStored, ORVA_SRC, __LINE__)) {
        return false;
    }
    // Room for 24 characters and the NUL.
    char szPlain[kPasswordSize];
    bool fOk = OLIBCryptSzDecrypt(szStored, szPlain, sizeof(szPlain)) != nullptr;
    // Wiped before the result is looked at, so neither outcome leaves the stored password in freed
    // memory.
    explicit_bzero(szStored, strlen(szStored));
    free(szStored);
    if (!fOk) {
        syslog(LOG_DEBUG, "%s:%d OLIBCryptSzDecrypt failed", ORVA_SRC, __LINE__);
        explicit_bzero(szPlain, sizeof(szPlain));
        return false;
    }
    // The copy must be made before the plain text on the stack is wiped, and the wipe comes before
    // the null check so that it also happens when memory ran out.
    pConf->szPassword = strdup(szPlain);
    explicit_bzero(szPlain, sizeof(szPlain));
    if (pConf->szPassword == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        ORVA_LOG("Out of memory!!");
        return false;
    }
    char *szInterval = nullptr;
    // Both phones' keys must exist even when only one phone is used. szInterval comes last for the
    // same reason as szStored above.
    if (!TakeKey(pshHash, "phone1code", &pConf->szPhone1Code, ORVA_SRC, __LINE__) ||
        !TakeKey(pshHash, "phone1num", &pConf->szPhone1Num, ORVA_SRC, __LINE__) ||
        !TakeKey(pshHash, "phone2code", &pConf->szPhone2Code, ORVA_SRC, __LINE__) ||
        !TakeKey(pshHash, "phone2num", &pConf->szPhone2Num, ORVA_SRC, __LINE__) ||
        !TakeKey(pshHash, "interval", &szInterval, ORVA_SRC, __LINE__)) {
        return false;
    }
    pConf->interval = Number(szInterval);
    free(szInterval);
    return true;
}

}  // namespace

extern "C" ORVASMSCONF *ORVASmsConfGet(void)
{
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(512);
    ORVASMSCONF *pConf = static_cast<ORVASMSCONF *>(calloc(1, sizeof(ORVASMSCONF)));
    // Captured by reference because OLIBCFileGetSection gets the address of pshHash; the guard
    // frees whatever the pointer holds at the end.
    orva::ScopeExit freeHash([&] { OLIBCSzHashFree(pshHash); });
    if (pshHash == nullptr || pConf == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        ORVA_LOG("Out of memory!!");
        free(pConf);
        return nullptr;
    }
    int n = OLIBCFileGetSection(ORVA_SMS_CONF, kSection, &pshHash);
    if (n <= 0) {
        // A result of 0 means no such section and gets its own error code; a negative one keeps
        // the code already recorded.
        if (n == 0) {
            ORVA_ERR_SET(ORVA_ERR_NO_SECTION);
        }
        ORVA_LOG("Fail to get sms configuration. szFile=[%s], orvaerr=[0x%04X]", ORVA_SMS_CONF, OLIBCErrGet());
        ORVASmsConfFree(pConf);
        return nullptr;
    }
    if (!Fill(pConf, pshHash)) {
        ORVASmsConfFree(pConf);
        return nullptr;
    }
    return pConf;
}
