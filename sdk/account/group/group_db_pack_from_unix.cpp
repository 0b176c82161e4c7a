/*
 * Packs a Unix group entry into one "name:x:gid:members" line, with the member list cleaned by
 * ORVAUserGetValidUserList. The caller's buffer is grown as needed and stays the caller's to free.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "group_internal.h"

extern "C" int ORVAGroupDBPackFromUnix(struct group *pEntry, char **ppBuf, uint32_t *pcbBuf)
{
    ORVA_CHECK_ARG(((void *)0) != pEntry && ((void *)0) != ppBuf && ((void *)0) != pcbBuf, -1);
    // A buffer passed in must come with its size; a null one is allocated here.
    ORVA_CHECK_ARG(((void *)0) == *ppBuf || 0 != *pcbBuf, -1);
    if (pEntry->gr_name == nullptr || pEntry->gr_name[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_GROUP_BAD_NAME);
        return -1;
    }
    // This changes the caller's entry: its password field points to a constant afterwards and must
    // not be freed.
    pEntry->gr_passwd = const_cast<char *>("x");
    std::vector<const char *> names;
    if (pEntry->gr_mem != nullptr) {
        for (char **pp = pEntry->gr_mem; *pp != nullptr; pp++) {
            names.push_back(*pp);
        }
    }
    // The closing null ends the list, so an entry with no member array is handled as an empty one.
    names.push_back(nullptr);
    char *szMembers = nullptr;
    size_t cbMembers = 0;
    orva::ScopeExit done([&] { free(szMembers); });
    if (ORVAUserGetValidUserList(names.data(), &szMembers, &cbMembers) != 0) {
        ORVA_LOG("ORVAUserGetValidUserList() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    // Sized from the cleaned list: a member respelled as stored may be
    // longer than written.
    const size_t cbNeed = strlen(pEntry->gr_name) + 1 + strlen("x") + 18 + strlen(szMembers) + 1;
    void *pBuf = *ppBuf;
    size_t cbAlloc = *pcbBuf;
    if (cbNeed > UINT32_MAX || OLIBCCheckAndRealloc(&pBuf, &cbAlloc, cbNeed) != 0) {
        ORVA_LOG("OLIBCCheckAndRealloc() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    *ppBuf = static_cast<char *>(pBuf);
    *pcbBuf = static_cast<uint32_t>(cbAlloc);
    // The gid is printed as signed, so 4294967295 is written as -1.
    const int cch = snprintf(*ppBuf, cbAlloc, "%s:%s:%d:%s", pEntry->gr_name, pEntry->gr_passwd,
                             static_cast<int>(pEntry->gr_gid), szMembers);
    // The count includes the NUL, as the stored value does: "a:x:5:" returns 7.
    return cch + 1;
}
