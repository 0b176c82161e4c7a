/*
 * Removes one initiator's entry for a target from the ACL file by rebuilding the section name that
 * the add call writes and handing it to RemoveSection, whose result is returned.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

extern "C" int ORVAISCSIConfACLRemove(int tid, const char *szInitiator)
{
    if (tid < 1 || tid > ORVA_ISCSI_TID_MAX || szInitiator == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // Any name, however long: a cut name would name another section.
    size_t cbSection = strlen(szInitiator) + 32;
    char *szSection = static_cast<char *>(malloc(cbSection));
    if (szSection == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The 32 spare bytes cover the fixed text, any int and the terminator.
    snprintf(szSection, cbSection, "iSCSI_ACL_T%d_%s", tid, szInitiator);
    int ret = RemoveSection(kAclFile, szSection);
    free(szSection);
    return ret;
}
