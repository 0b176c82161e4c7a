/*
 * Fills a PATCHVERSION from the VERSION file in a patch directory, moving from a check of the file
 * itself through key reads into stack buffers to conversion of the texts. Success is 0; failure is
 * -1 with a code in *pStatus, 9 when unique cannot be read and 7 for the later or file-level
 * failures. Null arguments return -1 with no code, and success leaves *pStatus untouched. The
 * sizes are converted last, so *pVersion may already be partly written when one of them is
 * rejected.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>

#include <iterator>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "run_internal.h"

extern "C" int UPDTReadPatchVersion(const char *szDir, PATCHVERSION *pVersion, int *pStatus)
{
    if (szDir == nullptr || pVersion == nullptr || pStatus == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    char szFile[512];
    snprintf(szFile, sizeof(szFile), "%s/%s", szDir, "VERSION");
    struct stat st;
    // Mode 0100644 masks to 0100400 and passes; a directory, or a file without the owner's read
    // bit, does not.
    if (stat(szFile, &st) != 0 || (st.st_mode & (S_IFMT | S_IRUSR)) != (S_IFREG | S_IRUSR) || st.st_size == 0) {
        ORVA_LOG("the file [%s]", szFile);
        *pStatus = 7;
        return -1;
    }
    // Values of at most 32, 4, 4, 16, 8, 127 and 127 characters.
    char szUnique[34];
    const UPDTIKey unique = {"unique", szUnique, 33, nullptr};
    // Read apart from the other keys because its failure has its own status; its message is null,
    // so it must not be logged like theirs.
    if (UPDTIReadKeys(szFile, &unique, 1) != nullptr) {
        *pStatus = 9;
        return -1;
    }
    char szMajor[5], szMinor[5], szPhase[17], szBuild[9], szExtract[128], szPackage[128];
    const UPDTIKey keys[] = {
        {"majorversion", szMajor, 5, "Fail to read new major version"},
        {"minorversion", szMinor, 5, "Fail to read new minor version"},
        {"buildphase", szPhase, 17, "Fail to read new build phase"},
        {"buildnumber", szBuild, 9, "Fail to read new build number"},
        {"extractsize", szExtract, 128, "Fail to get patch size"},
        {"packageextractsize", szPackage, 128, "Fail to get package size"},
    };
    if (const UPDTIKey *pMissing = UPDTIReadKeys(szFile, keys, std::size(keys))) {
        ORVA_LOG("%s", pMissing->szMissing);
        *pStatus = 7;
        return -1;
    }
    if (!UPDTIVersionFill(pVersion, szUnique, szMajor, szMinor, szPhase, szBuild)) {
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
