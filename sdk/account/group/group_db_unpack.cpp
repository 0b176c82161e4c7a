/*
 * Turns one packed group record into an ORVAGROUP. The line must split into exactly four
 * colon-separated fields: the first is the name, the third the gid and the fourth a
 * comma-separated member list, while the second is not looked at.
 */
#include <errno.h>
#include <stdlib.h>

#include <vector>

#include "orva/errcheck.h"
#include "orva/list.h"
#include "orva/string.h"
#include "group_internal.h"

extern "C" int ORVAGroupDBUnpack(const char *szPacked, ORVAGROUP **ppGroup)
{
    ORVA_CHECK_ARG(((void *)0) != szPacked && ((void *)0) != ppGroup, -1);
    OLIBSZLIST *pslFields = OLIBCSzListAlloc(512);
    OLIBSZLIST *pslMembers = OLIBCSzListAlloc(512);
    orva::ScopeExit done([&] {
        OLIBCSzListFree(pslFields);
        OLIBCSzListFree(pslMembers);
    });
    if (pslFields == nullptr || pslMembers == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (OLIBCStrSep(szPacked, ":", &pslFields) != 4) {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    const char *szName = OLIBCSzListGet(pslFields, 0);
    if (szName[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_GROUP_BAD_NAME);
        return -1;
    }
    if (OLIBCStrSep(OLIBCSzListGet(pslFields, 3), ",", &pslMembers) < 0) {
        ORVA_LOG("OLIBCStrSep() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    // Read as 32 bits like the appliance: "-1" is all bits set, letters
    // are 0, beyond 32 bits is an overflow.
    const char *szGid = OLIBCSzListGet(pslFields, 2);
    // strtoll leaves errno alone on success, so an old value would look like an overflow.
    errno = 0;
    const long long value = strtoll(szGid, nullptr, 10);
    // The cast below wraps negatives: "-4294967295" passes and becomes 1, while "4294967296" is
    // refused.
    if (errno != 0 || value > static_cast<long long>(UINT32_MAX) || value < -static_cast<long long>(UINT32_MAX)) {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    const uint32_t gid = static_cast<uint32_t>(value);
    // These pointers borrow from pslMembers, which the scope exit frees only after ORVAGroupAlloc2
    // has run; the null pushed last ends the array.
    std::vector<char *> members;
    for (int i = 0; i < pslMembers->nItem; i++) {
        members.push_back(pslMembers->item[i]);
    }
    members.push_back(nullptr);
    if (ORVAGroupAlloc2(ppGroup, szName, gid, members.data()) != 0) {
        ORVA_LOG("ORVAGroupAlloc2 failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
