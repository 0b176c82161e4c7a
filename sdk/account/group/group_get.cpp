/*
 * Finds a group by name and builds an ORVAGROUP that the caller releases with ORVAGroupFree.
 * ORVAGroupGet goes by the kind of the name: local ones are read from the database under the read
 * lock, the others come from the name service.
 */
#include <stdlib.h>

#include "group_lookup_internal.h"
#include "orva/errcheck.h"

namespace {

// A local group from the database under lock_pw and lock_gr.
int GroupGetFromDB(const char *szName, ORVAGROUP **ppGroup)
{
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    // Made before locking, so a bad name needs no unlock. The length counts the NUL: "staff" gives
    // "STAFF" and 6.
    const int cbKey = GroupIKeyOfName(szName, szKey, GROUP_KEY_LOOKUP_SIZE);
    if (cbKey < 0) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s.", szName);
        return -1;
    }
    if (GroupILockRead() != 0) {
        return -1;
    }
    int ret = -1;
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
    } else {
        void *pValue = nullptr;
        size_t cbValue = 0;
        if (OLIBCBdbGet(pDb->pGRPName, szKey, static_cast<size_t>(cbKey), &pValue, &cbValue) != 0) {
            ORVA_ERR_SET(ORVA_ERR_GROUP_NOT_EXIST);
        } else {
            char *szPacked = UserIValueText(pValue, cbValue);
            if (szPacked != nullptr) {
                ret = ORVAGroupDBUnpack(szPacked, ppGroup);
                if (ret != 0) {
                    ORVA_LOG("ORVAGroupDBUnpack failed. orvaerr=0x%04X", OLIBCErrGet());
                }
            }
            free(szPacked);
        }
        OLIBCBdbFree(pValue);
        ORVAGroupDBClose(pDb);
    }
    // A failed unlock gives -1 even when *ppGroup is already filled, so callers free the group on
    // failure too.
    if (GroupIUnlockRead() != 0) {
        ret = -1;
    }
    return ret;
}

// A domain or LDAP group from the name service.
int GroupGetFromNss(const char *szName, ORVAGROUP **ppGroup)
{
    // Owns the buffer that gr_name and gr_mem point into, so it has to live until ORVAGroupAlloc2
    // returns.
    GroupINssEntry entry;
    if (GroupINssGet(szName, 0, &entry) != 0) {
        return -1;
    }
    return ORVAGroupAlloc2(ppGroup, entry.gr.gr_name, entry.gr.gr_gid, entry.gr.gr_mem);
}

}  // namespace

extern "C" int ORVAGroupGet(const char *szGroupName, ORVAGROUP **ppGroup)
{
    ORVA_CHECK_ARG(((void *)0) != szGroupName, -1);
    ORVA_CHECK_ARG(NULL != ppGroup, -1);
    if (UserINameKind(szGroupName) == ORVA_ACCOUNT_KIND_LOCAL) {
        return GroupGetFromDB(szGroupName, ppGroup);
    }
    return GroupGetFromNss(szGroupName, ppGroup);
}
