// Private pieces of the high-availability access.
#ifndef ORVA_HA_INTERNAL_H
#define ORVA_HA_INTERNAL_H

#include "orva/ha.h"

namespace orva::ha {

// The process-wide library handle (null when not loaded) and the close
// flag (set until a load succeeds; the call functions unload while it is
// set).
extern void *g_pvHandle;
extern bool g_fClose;

// The library's function szSymbol into *ppfn: 0, or -1 logged as from
// szSrc:line when the library cannot be loaded, high availability does not
// run or the library lacks the symbol.
int FunctionGet(const char *szSymbol, void **ppfn, const char *szSrc, int line);

// Calls the library's function szSymbol of type PFN with the arguments: its
// result, or -1 as FunctionGet. The library is unloaded afterwards while the
// close flag is set.
template <typename PFN, typename... Args>
int CallDl(const char *szSymbol, const char *szSrc, int line, Args... args)
{
    PFN pfn = nullptr;
    int result = FunctionGet(szSymbol, reinterpret_cast<void **>(&pfn), szSrc, line);
    if (result == 0) {
        result = pfn(args...);
    }
    if (g_fClose) {
        ORVAHADlClose();
    }
    return result;
}

}  // namespace orva::ha

#endif
