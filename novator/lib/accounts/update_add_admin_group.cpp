#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <syslog.h>
#include <unistd.h>

#include "accounts_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/group_lookup.h"
#include "orva/group_set.h"
#include "orva/log_user.h"

namespace {

const char kAdmins[] = "administrators";
const uint32_t kAdminsGid = 101;
const char kGroupDesc[] = "/etc/group_desc";

// Moves a domain-range group called "administrators" to the first free
// "administrators<n>". False when it could not be moved.
bool MoveForeignGroup(ORVAGROUP **ppGroup)
{
    char szFree[64] = {};
    for (int n = 1; n <= 1023; n++) {
        snprintf(szFree, sizeof(szFree), "%s%d", kAdmins, n);
        if (getgrnam(szFree) == nullptr) {
            break;
        }
    }
    if (ORVAGroupGet(kAdmins, ppGroup) < 0) {
        ORVA_LOG("Failed to ORVAGroupGet(%s) [0x%04X %s:%d]", kAdmins, UPDT_ERR_ARGS);
        return false;
    }
    char *szOld = (*ppGroup)->szName;
    (*ppGroup)->szName = szFree;
    const int set = ORVAGroupSet(kAdmins, *ppGroup);
    (*ppGroup)->szName = szOld;
    if (set < 0) {
        // No gid-101 group may be added while the old one keeps the name.
        ORVA_LOG("Failed to ORVAGroupSet(%s) [0x%04X %s:%d]", kAdmins, UPDT_ERR_ARGS);
        return false;
    }
    ORVALogSet1(2, 1, 0x11800602, kAdmins, szFree, "", "");
    return true;
}

// Whether "/etc/group_desc" holds a line of the group. A line that cannot be
// read back whole still counts: no second line is added.
bool HasDescription()
{
    char szLine[1024];
    char szPattern[64];
    snprintf(szPattern, sizeof(szPattern), "%s:", kAdmins);
    return OLIBCFileExist(kGroupDesc) == 1 &&
           OLIBCFileGetLine(kGroupDesc, szPattern, szLine, sizeof(szLine), OLIB_FILE_MATCH_START) != 0;
}

bool Append(const char *szFile, const char *szLine)
{
    if (OLIBCFileAddLine(szFile, nullptr, szLine, OLIB_FILE_MATCH_AFTER) < 1) {
        ORVA_LOG("Failed to OLIBCFileAddLine in to %s. [0x%04X %s:%d]", szFile, UPDT_ERR_ARGS);
        return false;
    }
    return true;
}

int AddAdminGroup(ORVAGROUP **ppGroup)
{
    const int fd = open("/etc/orvaappprivilege.conf", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return -1;
    }
    close(fd);
    const struct group *pGr = getgrnam(kAdmins);
    if (pGr != nullptr && pGr->gr_gid > 65535 && !MoveForeignGroup(ppGroup)) {
        return -1;
    }
    pGr = getgrnam(kAdmins);
    if (pGr != nullptr && pGr->gr_gid != kAdminsGid) {
        ORVA_LOG("There is a group named %s whose gid = %d.", kAdmins, static_cast<int>(pGr->gr_gid));
        return 0;
    }
    char szLine[128];
    if (pGr == nullptr) {
        snprintf(szLine, sizeof(szLine), "%s:x:%d:%s", kAdmins, static_cast<int>(kAdminsGid), "admin");
        if (!Append("/etc/group", szLine)) {
            return -1;
        }
    } else if (HasDescription()) {
        return 0;
    }
    // Also when a run was cut after the group line: the group alone is no
    // sign that its description was written.
    snprintf(szLine, sizeof(szLine), "%s:System default admin group", kAdmins);
    return Append(kGroupDesc, szLine) ? 0 : -1;
}

}  // namespace

extern "C" int UpdateAddAdminGroup(void)
{
    ORVAGROUP *pGroup = nullptr;
    const int ret = AddAdminGroup(&pGroup);
    ORVA_LOG("%s, err: %d", "UpdateAddAdminGroup", ret);
    ORVAGroupFree(pGroup);
    return ret;
}
