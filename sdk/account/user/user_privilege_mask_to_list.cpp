/*
 * Turns a bit mask into a new list of applications; bits without a table entry are ignored. 33
 * gives ORVA_APP_FTP and ORVA_APP_WEBDAV.
 */
#include "user_files_internal.h"

extern "C" OLIBSZLIST *OLIBUserPrivilegeMaskToList(uint32_t bits)
{
    OLIBSZLIST *pslIds = OLIBCSzListAlloc(0);
    if (pslIds == nullptr) {
        return nullptr;
    }
    for (const UserIPrivilegeBit &entry : g_rgUserPrivilegeBits) {
        if ((bits & entry.bit) != 0 && OLIBCSzListPush(&pslIds, entry.szApp) < 0) {
            OLIBCSzListFree(pslIds);
            return nullptr;
        }
    }
    return pslIds;
}
