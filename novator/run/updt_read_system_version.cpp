/*
 * Fills a SYSVERSION for the system installed under szRoot, taking unique from orvainfo.conf and
 * the version keys from VERSION. The status tells which source failed: 8 for the first, 6 for the
 * second or for values that do not convert. Null arguments return -1 without a status.
 */
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>

#include <iterator>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "run_internal.h"

extern "C" int UPDTReadSystemVersion(const char *szRoot, SYSVERSION *pVersion, int *pStatus)
{
    if (szRoot == nullptr || pVersion == nullptr || pStatus == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    char szFile[128];
    // The joined path has a doubled slash, which path lookup ignores: "/mnt" gives
    // "/mnt//etc.defaults/orvainfo.conf".
    snprintf(szFile, sizeof(szFile), "%s/%s", szRoot, "/etc.defaults/orvainfo.conf");
    char szUnique[256] = {0};
    if (OLIBCFileGetKeyValue(szFile, "unique", szUnique, sizeof(szUnique), 0) <= 0) {
        ORVA_LOG("fail to read company in %s", szFile);
        *pStatus = 8;
        return -1;
    }
    // The path buffer is reused, so szUnique must be read before this point.
    snprintf(szFile, sizeof(szFile), "%s/%s", szRoot, "/etc.defaults/VERSION");
    char szMajor[16], szMinor[16], szPhase[32], szBuild[32];
    const UPDTIKey keys[] = {
        {"majorversion", szMajor, sizeof(szMajor), "fail to read major version"},
        {"minorversion", szMinor, sizeof(szMinor), "fail to read minor version"},
        {"buildphase", szPhase, sizeof(szPhase), "fail to read buildphase"},
        {"buildnumber", szBuild, sizeof(szBuild), "fail to read buildnumber"},
    };
    if (const UPDTIKey *pMissing = UPDTIReadKeys(szFile, keys, std::size(keys))) {
        ORVA_LOG("%s in %s", pMissing->szMissing, szFile);
        *pStatus = 6;
        return -1;
    }
    if (!UPDTIVersionFill(pVersion, szUnique, szMajor, szMinor, szPhase, szBuild)) {
        ORVA_LOG("bad buildnumber or version of system in [%s]: %s, %s, %s", szRoot, szBuild, szMajor, szMinor);
        *pStatus = 6;
        return -1;
    }
    return 0;
}
