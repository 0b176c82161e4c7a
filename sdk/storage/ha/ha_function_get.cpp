#include <syslog.h>

#include "ha_internal.h"

int orva::ha::FunctionGet(const char *szSymbol, void **ppfn, const char *szSrc, int line)
{
    if (ORVAHADlGetFP(szSymbol, ppfn) == -1) {
        syslog(LOG_ERR, "%s:%d Failed to ORVAHADlGetFP.\n", szSrc, line);
        return -1;
    }
    if (*ppfn == nullptr) {
        // High availability does not run, or the library lacks the symbol.
        syslog(LOG_ERR, "%s:%d null function pointer.\n", szSrc, line);
        return -1;
    }
    return 0;
}
