/*
 * Copies smb.conf and the domain's list files to ".bak" files beside them, stopping at the first
 * copy that fails.
 */
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "domain_internal.h"
#include "orva/wins.h"

namespace orva::domain {

// smb.conf first (always copied), then the private files that may be absent.
const char *const kBackupSet[] = {ORVA_SMB_CONF, ORVA_WIN_WORKGROUP_FILE, ORVA_DOMAIN_USER_LIST,
                                  ORVA_DOMAIN_GROUP_LIST, ORVA_WIN_PRIVATE_DIR "domain_group_member"};
// This count relies on the order of kBackupSet: indexes 0 to 3 are covered and domain_group_member
// sits at 4. A further restored file must go before it, with the count raised.
const size_t kBackupRestored = 4;  // domain_group_member is copied only

}  // namespace orva::domain

using namespace orva::domain;

extern "C" int WINIBackupFiles(void)
{
    // Old backups go first, so a list file that is absent now leaves no earlier copy behind to be
    // restored.
    for (size_t i = 0; i < kBackupRestored; i++) {
        const std::string bak = std::string(kBackupSet[i]) + ".bak";
        if (access(bak.c_str(), F_OK) == 0) {
            unlink(bak.c_str());
        }
    }
    for (size_t i = 0; i < sizeof(kBackupSet) / sizeof(kBackupSet[0]); i++) {
        // Index 0, smb.conf, skips this test: when it is missing, cp fails and so does the backup.
        if (i > 0 && access(kBackupSet[i], F_OK) != 0) {
            continue;
        }
        const std::string bak = std::string(kBackupSet[i]) + ".bak";
        OLIBPROCIO io = OLIBPROCIO_INIT;
        const int ret = Run({"/bin/cp", "-f", kBackupSet[i], bak}, &io);
        if (ret != 0) {
            syslog(LOG_ERR, "run system [%s] failed! return value is [%d]\n",
                   ("/bin/cp -f " + std::string(kBackupSet[i]) + " " + bak).c_str(), ret);
            return -1;
        }
    }
    return 0;
}
