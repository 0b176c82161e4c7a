#include <stdio.h>
#include <string.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

namespace {

// The name is part of the section name, which the removal of a target's
// entries reads back with "%s": it must be one word that cannot close the
// section header early.
bool InitiatorOk(const char *szInitiator)
{
    size_t cch = strnlen(szInitiator, ORVA_ISCSI_INITIATOR_MAX + 1);
    if (cch == 0 || cch > ORVA_ISCSI_INITIATOR_MAX) {
        return false;
    }
    for (size_t i = 0; i < cch; i++) {
        unsigned char c = static_cast<unsigned char>(szInitiator[i]);
        if (c <= ' ' || c == 0x7F || c == '[' || c == ']') {
            return false;
        }
    }
    return true;
}

bool SetKeys(OLIBSZHASH **ppshHash, const void *pArg)
{
    char szAuthority[16];
    snprintf(szAuthority, sizeof(szAuthority), "%d", *static_cast<const int *>(pArg));
    return OLIBCSzHashSetValue(ppshHash, "authority", szAuthority) >= 0;
}

}  // namespace

extern "C" int ORVAISCSIConfACLAdd(int tid, const char *szInitiator, int authority)
{
    if (tid < 1 || tid > ORVA_ISCSI_TID_MAX || szInitiator == nullptr || authority < 0 ||
        authority > ORVA_ISCSI_AUTHORITY_MAX || !InitiatorOk(szInitiator)) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szSection[512];
    snprintf(szSection, sizeof(szSection), "iSCSI_ACL_T%d_%s", tid, szInitiator);
    return AddSection(kAclFile, szSection, SetKeys, &authority);
}
