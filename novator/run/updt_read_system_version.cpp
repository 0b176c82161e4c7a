#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>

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
    snprintf(szFile, sizeof(szFile), "%s/%s", szRoot, "/etc.defaults/orvainfo.conf");
    char szUnique[256] = {0};
    if (OLIBCFileGetKeyValue(szFile, "unique", szUnique, sizeof(szUnique), 0) <= 0) {
        ORVA_LOG("fail to read company in %s", szFile);
        *pStatus = 8;
        return -1;
    }
    snprintf(szFile, sizeof(szFile), "%s/%s", szRoot, "/etc.defaults/VERSION");
    char szMajor[16] = {0}, szMinor[16] = {0}, szPhase[32] = {0}, szBuild[32] = {0};
    struct {
        const char *szKey;
        char *szValue;
        int cbValue;
        const char *szMissing;
    } const keys[] = {
        {"majorversion", szMajor, sizeof(szMajor), "fail to read major version"},
        {"minorversion", szMinor, sizeof(szMinor), "fail to read minor version"},
        {"buildphase", szPhase, sizeof(szPhase), "fail to read buildphase"},
        {"buildnumber", szBuild, sizeof(szBuild), "fail to read buildnumber"},
    };
    for (const auto &k : keys) {
        if (OLIBCFileGetKeyValue(szFile, k.szKey, k.szValue, k.cbValue, 0) <= 0) {
            ORVA_LOG("%s in %s", k.szMissing, szFile);
            *pStatus = 6;
            return -1;
        }
    }
    snprintf(pVersion->szUnique, sizeof(pVersion->szUnique), "%.32s", szUnique);
    bool fFits = UPDTIVersionNumber(szMajor, &pVersion->major) && UPDTIVersionNumber(szMinor, &pVersion->minor) &&
                 UPDTIVersionNumber(szPhase, &pVersion->buildphase) &&
                 UPDTIVersionNumber(szBuild, &pVersion->buildnumber) &&
                 UPDTIVersionOf(pVersion->major, pVersion->minor, &pVersion->version);
    if (!fFits || pVersion->buildnumber == 0 || pVersion->version <= 99) {
        ORVA_LOG("bad buildnumber or version of system in [%s]: %s, %s, %s", szRoot, szBuild, szMajor, szMinor);
        *pStatus = 6;
        return -1;
    }
    return 0;
}
