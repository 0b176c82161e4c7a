// The flash-cache library of one operation.
#include <syslog.h>

#include "fcache_internal.h"

namespace orva::fcache {

// Passes the handle by address, so that the first lookup can fill it and later ones reuse it. A
// failure is logged under the caller's file and line.
void *Library::Sym(const char *szSymbol, const char *szSrc, int line)
{
    void *pv = ORVAVirtualSpaceDlSym(&m_pvHandle, ORVA_FLASHCACHE_LIB, szSymbol);
    if (pv == nullptr) {
        syslog(LOG_ERR, "%s:%d Failed to dlopen [%s] of [%s]", szSrc, line, szSymbol, ORVA_FLASHCACHE_LIB);
    }
    return pv;
}

}  // namespace orva::fcache
