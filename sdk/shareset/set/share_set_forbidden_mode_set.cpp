/*
 * Sets the forbidden flag on a share's record, stores the record under its old name, dumps
 * smb.conf and then reloads the share services, stopping at the first step that fails.
 */
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/service.h"
#include "orva/share.h"
#include "shareset_internal.h"

int ShareForbiddenModeSet(ORVASHAREDB *pShareDb, ORVASHARE *pShare, const char *szOldName)
{
    if (pShareDb == nullptr || pShare == nullptr || szOldName == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("Bad parameters");
        return -1;
    }
    // The flag stays in the caller's record even when a later step fails, so a caller that backs
    // out has to restore status itself, as EncryptUndo does from statusOrig.
    pShare->status |= ORVA_SHARE_FORBIDDEN;
    if (ORVAShareDBSet(pShareDb, szOldName, pShare) != 0) {
        ORVA_LOG("Failed to set share[%s] forbidden[0x%04X %s:%d]", szOldName, OLIBCErrGet(),
                 OLIBCErrGetFile() ? OLIBCErrGetFile() : "", OLIBCErrGetLine());
        return -1;
    }
    if (ORVAShareDBDump(pShareDb) != 0) {
        ORVA_LOG("Failed to dump smb.conf for share[%s][0x%04X %s:%d]", szOldName, OLIBCErrGet(),
                 OLIBCErrGetFile() ? OLIBCErrGetFile() : "", OLIBCErrGetLine());
        return -1;
    }
    // Gives the file-sharing services a moment before they reread the
    // settings, so none of them keeps the share writable meanwhile.
    sleep(1);
    if (ORVAServiceShareReload() < 0) {
        ORVA_LOG("Failed to reload share services[0x%04X %s:%d]", OLIBCErrGet(),
                 OLIBCErrGetFile() ? OLIBCErrGetFile() : "", OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
