#include <string.h>

#include "orva/errcheck.h"
#include "orva/lock.h"
#include "user_files_internal.h"

namespace {

constexpr uint32_t kLockWrite = ORVA_LOCK_PW | ORVA_LOCK_EX | ORVA_LOCK_NB;

bool HasControl(const char *sz)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(sz); *p != '\0'; p++) {
        if (*p < 0x20 || *p == 0x7F) {
            return true;
        }
    }
    return false;
}

// A name becomes the first field of a line and a key: a colon or a line
// break would write another user's line, a leading "#" a comment (and a
// reserved key). Domain names keep their backslash.
bool IsValidEntry(const char *szName, const OLIBSZLIST *pslIds)
{
    if (szName == nullptr || szName[0] == '\0' || szName[0] == '#' || strchr(szName, ':') != nullptr ||
        HasControl(szName)) {
        return false;
    }
    for (int i = 0; pslIds != nullptr && i < pslIds->nItem; i++) {
        if (pslIds->item[i] != pslIds->pEmpty && HasControl(pslIds->item[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int OLIBUserPrivilegeSet(const char **rgszNames, OLIBSZLIST **rgpslLists, int n)
{
    ORVA_CHECK_ARG(((void *)0) != rgszNames && ((void *)0) != rgpslLists && n >= 1, -1);
    for (int i = 0; i < n; i++) {
        if (!IsValidEntry(rgszNames[i], rgpslLists[i])) {
            ORVA_LOG("invalid application privilege entry %d", i);
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
    }
    // Exclusive: two writers dumping at once could interleave the files.
    if (OLIBCFileLock(kLockWrite, 5) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        return -1;
    }
    int ret = -1;
    // Only a database as new as the files is stored and dumped.
    ORVAUSERDB *pDb = UserIDBOpenCurrent();
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
    } else if (ORVAUserDBSetBegin() != 0) {
        ORVAUserDBClose(pDb);
    } else {
        // The first failure's record, given back after a dump that worked.
        bool fStored = true;
        uint32_t codeStore = 0;
        const char *szFileStore = nullptr;
        int lineStore = 0;
        for (int i = 0; i < n; i++) {
            const bool fOk = rgpslLists[i] != nullptr
                                 ? UserPrivilegeStore(pDb, rgszNames[i], rgpslLists[i]) == 0
                                 : UserPrivilegeRemove(pDb, rgszNames[i]) == 0 ||
                                       OLIBCErrGet() == ORVA_ERR_USER_NOT_EXIST;
            if (!fOk && fStored) {
                fStored = false;
                codeStore = OLIBCErrGet();
                szFileStore = OLIBCErrGetFile();
                lineStore = OLIBCErrGetLine();
            }
        }
        ret = ORVAUserDBDump(pDb);
        if (ret != 0) {
            // The database is ahead of the files it mirrors, and its sync
            // times still match them: only removing it makes the next open
            // read the files again.
            UserIDBRemoveLive();
        } else if (!fStored) {
            OLIBCErrSetEx(codeStore, szFileStore, lineStore);
            ret = -1;
        }
        ORVAUserDBClose(pDb);
        ORVAUserDBSetEnd();
    }
    if (OLIBCFileUnlock(ORVA_LOCK_PW) != 0) {
        ORVA_ERR_SET(ORVA_ERR_UNLOCK);
        ret = -1;
    }
    return ret;
}
