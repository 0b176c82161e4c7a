/*
 * Reads the [global] section of smb.conf into a hash and reports from it the domain or workgroup
 * name and whether the security mode is that of a domain member. The optional Samba flag comes
 * from ORVAWinIsRunSamba. Outputs are written only after both keys were found, so a failure leaves
 * them untouched.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/wins.h"

extern "C" int WINIQuery1(char *szOut, size_t cbOut, int *pfJoined, int *pfRunSamba)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szOut && 0 < cbOut && ((void *)0) != pfJoined, -1);
    OLIBSZHASH *pshGlobal = OLIBCSzHashAlloc(1024);
    if (pshGlobal == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeHash([&] { OLIBCSzHashFree(pshGlobal); });
    if (OLIBCFileGetSection(ORVA_SMB_CONF, "global", &pshGlobal) < 0) {
        ORVA_LOG("OLIBCFileGetSection failed [%X]!!", OLIBCErrGet());
        return -1;
    }
    const char *szSecurity = OLIBCSzHashGetValue(pshGlobal, "security");
    if (szSecurity == nullptr) {
        ORVA_LOG("key [security] not found or error!!");
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return -1;
    }
    // With "ads" the name is the realm; any other mode, "domain" included, reports the workgroup.
    const bool fAds = strcmp(szSecurity, "ads") == 0;
    const char *szKey = fAds ? "realm" : "workgroup";
    const char *szName = OLIBCSzHashGetValue(pshGlobal, szKey);
    if (szName == nullptr) {
        ORVA_LOG("key [%s] not found or error!!", szKey);
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return -1;
    }
    // A longer name is cut to cbOut - 1 bytes, and the zeroed buffer keeps it terminated.
    memset(szOut, 0, cbOut);
    strncpy(szOut, szName, cbOut - 1);
    *pfJoined = fAds || strcmp(szSecurity, "domain") == 0 ? 1 : 0;
    if (pfRunSamba != nullptr) {
        *pfRunSamba = ORVAWinIsRunSamba() == 1 ? 1 : 0;
    }
    return 0;
}
