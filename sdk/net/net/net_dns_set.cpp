#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

#ifndef FALSE
#define FALSE 0
#endif

extern "C" int ORVANetDNSSet(const char *szDNS)
{
    ORVA_CHECK_ARG(FALSE != checkDNSIp(szDNS), -1);
    // The static source through a temporary file beside it (removed on
    // every failure), so that no half-written source is ever applied.
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, orva::kNetResolvStatic, nullptr) != 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    rw.mode = 0644;
    if (fprintf(rw.fpOut, "nameserver\t%s\n", szDNS) < 0) {
        OLIBCFileRewriteAbort(&rw);
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        return -1;
    }
    return ORVANetDNSModeSet("static");
}
