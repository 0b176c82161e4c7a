/*
 * Runs a record's bytes through a rotor scrambler into a buffer the caller provides.
 * OLIBCBdbDbtCopyout uses the same call to decode, so one routine serves both directions. On entry
 * *pcbData is the buffer's size, on success the record's length.
 */
#include <string.h>

#include "../crypt/crypt_internal.h"
#include "crypt_key_material.h"
#include "orva/bdb.h"
#include "orva/errcheck.h"

/* The database scrambler's own salt and initial value; its tables are built
 * once and kept for the life of the process (one thread). */
static constexpr uint32_t kSeedInit = 0x3C6EF372u;
static ORVACRYPTROTOR s_rotor;
static bool s_fBuilt = false;

extern "C" int OLIBCBdbDbtEncode(const DBT *pDbt, void **ppData, size_t *pcbData)
{
    ORVA_CHECK_ARG(((void *)0) != ppData, -1);
    ORVA_CHECK_ARG(NULL != pcbData, -1);
    ORVA_CHECK_ARG(((void *)0) != pDbt, -1);
    ORVA_CHECK_ARG(((void *)0) != *ppData || 0 == *pcbData, -1);
    if (pDbt->size > *pcbData) {
        ORVA_LOG("iLen is not enough!!");
        return -1;
    }
    if (*pcbData > 0) {
        // Clears the whole buffer, so nothing old remains behind a shorter record.
        memset(*ppData, 0, *pcbData);
    }
    if (!s_fBuilt) {
        static const char szSaltText[] = ORVA_BDB_SCRAMBLER_SALT;
        // The size includes the terminating zero: three characters and one zero make 4.
        static_assert(sizeof(szSaltText) == 4, "the database salt text has three characters");
        // Only the first two characters of the text go into the salt.
        const char szSalt[3] = {szSaltText[0], szSaltText[1], '\0'};
        if (ORVACryptIRotorBuild(&s_rotor, ORVA_SCRAMBLER_KEY, szSalt, kSeedInit) != 0) {
            return -1;
        }
        // Set only after a successful build, so a failed one is tried again on the next call.
        s_fBuilt = true;
    }
    if (pDbt->size > 0) {
        ORVACryptIRotorRun(&s_rotor, static_cast<const uint8_t *>(pDbt->data), pDbt->size,
                           static_cast<uint8_t *>(*ppData));
    }
    *pcbData = pDbt->size;
    return 0;
}
