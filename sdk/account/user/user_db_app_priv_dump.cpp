/*
 * Writes the application lists in the database back as text, walking the records from first to
 * last. On a domain member, names of other domains are left out by comparing the part before the
 * backslash with the workgroup from the Samba configuration. A list that cannot be unpacked is
 * logged and passed over, while a failed read, a failed write or a lack of memory ends the walk
 * with -1.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/wins.h"
#include "user_files_internal.h"

namespace {

// The upper-cased workgroup of a domain member into szUpper, or false when
// the appliance is no member or the workgroup cannot be had.
bool MemberWorkgroup(char szUpper[OLIB_BDB_KEY_NAME_SIZE])
{
    char szWorkgroup[128];
    int fJoined = 0;
    if (WINIQuery1(szWorkgroup, sizeof(szWorkgroup), &fJoined, nullptr) != 0 || fJoined == 0) {
        return false;
    }
    if (OLIBCFileGetKeyValue(USER_SMB_CONF_PATH, "workgroup", szWorkgroup, sizeof(szWorkgroup),
                             OLIB_FILE_KEY_FIRST) <= 0) {
        ORVA_LOG("Failed to get workgroup information.");
        return false;
    }
    // Keys are upper-cased: a workgroup written in another case is the same
    // domain.
    if (UserIKeyOfName(szWorkgroup, szUpper) < 0) {
        ORVA_LOG("Failed to get workgroup information.");
        return false;
    }
    return true;
}

}  // namespace

int UserDBAppPrivDump(OLIBBDB *pAppPriv, FILE *fp)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pAppPriv && ((void *)0) != fp, -1);
    char szWorkgroup[OLIB_BDB_KEY_NAME_SIZE];
    // Without a workgroup to compare with, nothing is filtered and names of every domain are
    // written.
    const bool fMember = MemberWorkgroup(szWorkgroup);
    const size_t cchWorkgroup = fMember ? strlen(szWorkgroup) : 0;

    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    int ret = -1;
    OLIBCBdbCursorSetType(pAppPriv, OLIB_BDB_CURSOR_FIRST);
    for (;;) {
        if (OLIBCBdbCursorGet(pAppPriv, 1, &pKey, &cbKey, &pValue, &cbValue) != 0) {
            if (OLIBCErrGet() == ORVA_ERR_DB_END) {
                ret = 0;
            } else {
                // A walk cut short would drop the lists after it from the file.
                ORVA_LOG("OLIBCBdbCursorGet() failed! orvaerr=0x%04X", OLIBCErrGet());
            }
            break;
        }
        char *szName = UserIValueText(pKey, cbKey);
        if (szName == nullptr) {
            break;
        }
        const char *pBackslash = strchr(szName, '\\');
        // With workgroup CORP, "AMY" and "CORP\AMY" are written; "OLD\AMY" fails on length and
        // "WORK\AMY" on text. The length test comes first and keeps memcmp inside the name.
        const bool fWrite = !fMember || pBackslash == nullptr ||
                            (static_cast<size_t>(pBackslash - szName) == cchWorkgroup &&
                             memcmp(szName, szWorkgroup, cchWorkgroup) == 0);
        // Stays 0 for a name filtered out or a list left out, so the walk goes on.
        int written = 0;
        if (fWrite) {
            OLIBSZLIST *pslIds = OLIBCListDBUnpack(pValue, cbValue);
            if (pslIds == nullptr && OLIBCErrGet() == ORVA_ERR_OUT_OF_MEMORY) {
                written = -1;
            } else if (pslIds == nullptr) {
                ORVA_LOG("application list of [%s] unreadable, left out. orvaerr=0x%04X", szName, OLIBCErrGet());
            } else {
                written = OLIBUserPrivilegeDumpFp(fp, szName, pslIds);
                OLIBCSzListFree(pslIds);
            }
        }
        free(szName);
        // ret is still -1 here; it becomes 0 only at the end of the records.
        if (written != 0) {
            break;
        }
    }
    OLIBCBdbCursorSetType(pAppPriv, OLIB_BDB_CURSOR_NEXT);
    OLIBCBdbFree(pKey);
    OLIBCBdbFree(pValue);
    return ret;
}
