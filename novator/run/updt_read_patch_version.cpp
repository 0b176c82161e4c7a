#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "run_internal.h"

namespace {

// A value of at most cchMax characters; false when the key is missing.
bool ReadKey(const char *szFile, const char *szKey, char *szValue, int cchMax)
{
    szValue[0] = '\0';
    return OLIBCFileGetKeyValue(szFile, szKey, szValue, cchMax + 1, 0) > 0;
}

}  // namespace

extern "C" int UPDTReadPatchVersion(const char *szDir, PATCHVERSION *pVersion, int *pStatus)
{
    if (szDir == nullptr || pVersion == nullptr || pStatus == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    char szFile[512];
    snprintf(szFile, sizeof(szFile), "%s/%s", szDir, "VERSION");
    struct stat st;
    if (stat(szFile, &st) != 0 || (st.st_mode & (S_IFMT | S_IRUSR)) != (S_IFREG | S_IRUSR) || st.st_size == 0) {
        ORVA_LOG("the file [%s]", szFile);
        *pStatus = 7;
        return -1;
    }
    char szUnique[34];
    if (!ReadKey(szFile, "unique", szUnique, 32)) {
        *pStatus = 9;
        return -1;
    }
    char szMajor[5], szMinor[5], szPhase[17], szBuild[9], szExtract[128], szPackage[128];
    struct {
        const char *szKey;
        char *szValue;
        int cchMax;
        const char *szMissing;
    } const keys[] = {
        {"majorversion", szMajor, 4, "Fail to read new major version"},
        {"minorversion", szMinor, 4, "Fail to read new minor version"},
        {"buildphase", szPhase, 16, "Fail to read new build phase"},
        {"buildnumber", szBuild, 8, "Fail to read new build number"},
        {"extractsize", szExtract, 127, "Fail to get patch size"},
        {"packageextractsize", szPackage, 127, "Fail to get package size"},
    };
    for (const auto &k : keys) {
        if (!ReadKey(szFile, k.szKey, k.szValue, k.cchMax)) {
            ORVA_LOG("%s", k.szMissing);
            *pStatus = 7;
            return -1;
        }
    }
    snprintf(pVersion->szUnique, sizeof(pVersion->szUnique), "%.32s", szUnique);
    bool fFits = UPDTIVersionNumber(szMajor, &pVersion->major) && UPDTIVersionNumber(szMinor, &pVersion->minor) &&
                 UPDTIVersionNumber(szPhase, &pVersion->buildphase) &&
                 UPDTIVersionNumber(szBuild, &pVersion->buildnumber) &&
                 UPDTIVersionOf(pVersion->major, pVersion->minor, &pVersion->version);
    if (!fFits || pVersion->buildnumber == 0 || pVersion->version <= 99) {
        ORVA_LOG("bad buildnumber or version of patch in [%s]: %s, %s, %s", szFile, szBuild, szMajor, szMinor);
        *pStatus = 7;
        return -1;
    }
    // A size that is not a plain count of KB, or so large that the space
    // checks could not compute with it, would let any package through.
    if (!UPDTISizeKB(szExtract, UPDT_MAX_EXTRACT_KB, &pVersion->extractsize)) {
        ORVA_LOG("bad %s of patch in [%s]: %s", "extractsize", szFile, szExtract);
        *pStatus = 7;
        return -1;
    }
    if (!UPDTISizeKB(szPackage, UPDT_MAX_PACKAGE_KB, &pVersion->packageextractsize)) {
        ORVA_LOG("bad %s of patch in [%s]: %s", "packageextractsize", szFile, szPackage);
        *pStatus = 7;
        return -1;
    }
    return 0;
}
