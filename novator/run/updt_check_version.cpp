/*
 * Applies the version rules between an installed system and a patch, and logs the upgrade once
 * they pass. *pStatus is written only when a rule fails, so it says nothing after a success or
 * after null parameters.
 */
#include <stdio.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UPDTCheckVersion(const SYSVERSION *pSys, const PATCHVERSION *pPatch, int fNetInstall, int fDisk,
                                int *pStatus)
{
    if (pSys == nullptr || pPatch == nullptr || pStatus == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    if (pSys->major <= 1 || pPatch->major <= 1) {
        ORVA_LOG("orgMajorVersion=%d, patch version: %d", pSys->major, pPatch->major);
        *pStatus = 13;
        return -1;
    }
    // Versions are major * 100 + minor, so 400 is 4.0. A system at 200 is sent to 2.2 first, one
    // at 302 to 4.0; a network install skips this step.
    if (!fNetInstall && pSys->version < 400) {
        ORVA_LOG("orgQORVersion=%d", pSys->version);
        UPDTSetMessage(UPDT_MESSAGE_KEY,
                       pSys->version <= 200 ? "Please upgrade to QOR 2.2 first." : "Please upgrade to QOR 4.0 first.");
        *pStatus = 20;
        return -1;
    }
    ORVA_LOG("orgBuildNumber = %d, newBuildNumber=%d", pSys->buildnumber, pPatch->buildnumber);
    // The system on disk may have the same build number as the patch, the running one must be
    // older: 5000 against 5000 passes with fDisk and otherwise gives status 10.
    bool fNewer = fDisk ? pPatch->buildnumber >= pSys->buildnumber : pPatch->buildnumber > pSys->buildnumber;
    if (!fNewer) {
        *pStatus = 10;
        return -1;
    }
    char szText[160];
    snprintf(szText, sizeof(szText), "Upgrade from version %d.%d.%d.%d to version %d.%d.%d.%d", pSys->major,
             pSys->minor, pSys->buildphase, pSys->buildnumber, pPatch->major, pPatch->minor, pPatch->buildphase,
             pPatch->buildnumber);
    UPDTWriteLog(szText);
    return 0;
}
