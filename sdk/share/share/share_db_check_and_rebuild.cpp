/*
 * Keeps a held share database current. It rebuilds when the file fails its check or smb.conf has
 * changed, and only reopens when the file was already replaced. The result is 0 when the held
 * handle is still good, 1 after a reopen and negative on failure.
 */
#include <sys/stat.h>

#include "orva/errcheck.h"
#include "share_internal.h"
#include "orva/account_db.h"

extern "C" int ORVAShareDBCheckAndRebuild(ORVASHAREDB **ppShareDb)
{
    ORVA_CHECK_ARG_QUIET(ppShareDb != nullptr && *ppShareDb != nullptr && (*ppShareDb)->pDb != nullptr, -1);
    OLIBBDB *pHeld = (*ppShareDb)->pDb;
    struct stat stLive;
    bool fRebuild = AccountIDBFileStat(ORVA_SHAREDB_PATH, "", ORVA_SHAREDB_MIN_SIZE, &stLive, ORVA_SRC,
                                       __LINE__) != 0;
    // stLive is compared only if the file check succeeded; otherwise the rebuild comes straight
    // away.
    if (!fRebuild) {
        // Replaced by another process: its mark, or the inode under the path.
        const int held = AccountIDBHeldCheck(pHeld, &stLive);
        if (held < 0) {
            return -1;
        }
        // A positive result means the file was replaced already, so smb.conf is not compared and
        // the new file is just opened.
        if (held == 0) {
            const int changed = AccountISourceCheck(ORVA_SMB_CONF, pHeld, ORVA_SRC, __LINE__);
            if (changed <= 0) {
                return changed;
            }
            fRebuild = true;
        }
    }
    if (fRebuild) {
        // The old database is marked only after this succeeds; a failed rebuild leaves it
        // unmarked.
        if (ORVAShareDBRebuild() != 0) {
            return -1;
        }
        // Every other process still holding the replaced file reopens.
        AccountIDBMarkOld(pHeld, ORVA_SHAREDB_PATH, "", ORVA_SRC, __LINE__);
    }
    if (ORVAShareDBOpenFile(ppShareDb, ORVA_SHAREDB_PATH) < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    return 1;
}
