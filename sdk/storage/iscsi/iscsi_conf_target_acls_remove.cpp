#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/space.h"

using namespace orva::iscsi;

namespace {

// The tid of a name "iSCSI_ACL_T<tid>_<initiator>" read as "%d_%s" would
// read it: false when it does not give both. A tid beyond int is kept as a
// value no target has.
bool ParseAclName(const char *szName, long *pTid)
{
    static const char kPrefix[] = "iSCSI_ACL_T";
    if (strncmp(szName, kPrefix, sizeof(kPrefix) - 1) != 0) {
        return false;
    }
    const char *p = szName + sizeof(kPrefix) - 1;
    char *pEnd = nullptr;
    errno = 0;
    long tid = strtol(p, &pEnd, 10);
    if (pEnd == p || *pEnd != '_') {
        return false;
    }
    if (errno == ERANGE || tid < INT_MIN || tid > INT_MAX) {
        tid = LONG_MIN;
    }
    // "%s" skips white space and needs one character more.
    for (p = pEnd + 1; *p != '\0' && isspace(static_cast<unsigned char>(*p)); p++) {
    }
    if (*p == '\0') {
        return false;
    }
    *pTid = tid;
    return true;
}

}  // namespace

extern "C" int ORVAISCSIConfTargetACLsRemove(int tid)
{
    if (tid < 1 || tid > ORVA_ISCSI_TID_MAX) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    int semid = Lock(kAclFile);
    if (semid < 0) {
        return -1;
    }
    orva::ScopeExit unlock([semid] { ORVASpaceUnlock(semid); });
    OLIBSZLIST *pslNames = nullptr;
    int nNames = ORVAISCSIConfSectionEnum(kAclFile.szPath, &pslNames);
    orva::ScopeExit freeNames([&pslNames] { OLIBCSzListFree(pslNames); });
    if (nNames < 0) {
        ORVA_LOG("Failed to enum acls' sections, errno=0X%X", OLIBCErrGet());
        return -1;
    }
    // A name that does not parse is passed over, not a reason to stop:
    // entries of the tid left behind would belong to the next target that
    // gets it.
    int ret = 0;
    for (int i = 0; i < nNames; i++) {
        const char *szName = pslNames->item[i];
        long tidOfName = 0;
        if (!ParseAclName(szName, &tidOfName)) {
            ORVA_LOG("Failed to get tid and InitiatorIQN form %s", szName);
            ret = -1;
            continue;
        }
        if (tidOfName == tid && OLIBCFileRemoveSection(kAclFile.szPath, szName) < 0) {
            ORVA_LOG("Failed to remove section: %s from %s, errno=0x%X", szName, kAclFile.szPath, OLIBCErrGet());
            ORVA_ERR_SET(ORVA_ERR_ISCSI_CONF);
            ret = -1;
        }
    }
    return ret;
}
