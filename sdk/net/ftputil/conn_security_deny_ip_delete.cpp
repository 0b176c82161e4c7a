/*
 * Turns the listed addresses into the keys of a hash and returns what NetBackupIModifyConf answers
 * for it.
 */
#include "ftputil_internal.h"
#include "orva/errcheck.h"
#include "orva/hash.h"

extern "C" int ConnSecurityDenyIPDelete(const OLIBSZLIST *pslAddrs)
{
    ORVA_CHECK_ARG_QUIET(pslAddrs != nullptr, -1);
    // Counts at least one item, so an empty list still asks for 16 rather than 0.
    OLIBSZHASH *pshHashDel = OLIBCSzHashAlloc(16 * (pslAddrs->nItem > 0 ? pslAddrs->nItem : 1));
    if (pshHashDel == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeHash([&] { OLIBCSzHashFree(pshHashDel); });
    for (int i = 0; i < pslAddrs->nItem; ++i) {
        const char *szAddr = pslAddrs->item[i];
        // Compared by pointer: this skips the list's own empty item.
        if (szAddr != pslAddrs->pEmpty && OLIBCSzHashSetValue(&pshHashDel, szAddr, "") < 0) {
            return -1;
        }
    }
    const int cRemoved = NetBackupIModifyConf(&pshHashDel);
    if (cRemoved < 0) {
        ORVA_LOG("NetBackupIModifyConf(&pshHashDel) failed");
    }
    return cRemoved;
}
