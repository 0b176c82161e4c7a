/*
 * Clears a directory by running rm and then mkdir -p; a failed removal is only logged, so 0
 * promises that the directory exists, not that it is empty.
 */
#include <sys/stat.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "run_internal.h"

extern "C" int UPDTRecreateDir(const char *szDir)
{
    if (szDir == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    const char *rgszRm[] = {"/bin/rm", "-rf", szDir, nullptr};
    int ret = UPDTIRun(rgszRm);
    if (ret != 0) {
        ORVA_LOG("fail to clear orva boot folder (%s). WEXITSTATUS()=%d", szDir, ret);
    }
    const char *rgszMkdir[] = {"/bin/mkdir", "-p", szDir, nullptr};
    ret = UPDTIRun(rgszMkdir);
    if (ret != 0) {
        ORVA_LOG("fail to create orva boot folder (%s). WEXITSTATUS()=%d", szDir, ret);
        struct stat st;
        // A failed mkdir still counts as success when a directory is there.
        if (stat(szDir, &st) == 0 && S_ISDIR(st.st_mode)) {
            return 0;
        }
        return ret;
    }
    return 0;
}
