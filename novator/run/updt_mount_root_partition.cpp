/*
 * Mounts a device on a folder, creating the folder if needed, and returns 0 when the device is
 * mounted there. A device already mounted on that folder counts as success, so a repeated call
 * does not mount it twice.
 */
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "run_internal.h"

extern "C" int UPDTMountRootPartition(const char *szDevice, const char *szDir)
{
    if (szDevice == nullptr || szDir == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    const char *rgszMkdir[] = {"/bin/mkdir", "-p", szDir, nullptr};
    int ret = UPDTIRun(rgszMkdir);
    // A failed mkdir matters only if no folder stands at the path.
    if (ret != 0) {
        struct stat st;
        if (stat(szDir, &st) != 0 || !S_ISDIR(st.st_mode)) {
            ORVA_LOG("fail to make directory :%s", szDir);
            return ret;
        }
    }
    ORVAFSINFO *pInfo = nullptr;
    if (FSInfoGet(szDir, &pInfo) > 0 && pInfo != nullptr) {
        // The names are compared before FSInfoFree because szDevice is read through pInfo. They
        // are compared as text, so another name for the same device does not match and the mount
        // is tried.
        bool fMounted = strcmp(pInfo->szDevice, szDevice) == 0;
        FSInfoFree(pInfo);
        if (fMounted) {
            ORVA_LOG("already mounted. dev=%s, path=%s", szDevice, szDir);
            return 0;
        }
    }
    const char *rgszMount[] = {"/bin/mount", szDevice, szDir, nullptr};
    ret = UPDTIRun(rgszMount);
    if (ret != 0) {
        ORVA_LOG("mount root partition failed. devPath=%s, path=%s", szDevice, szDir);
    }
    return ret;
}
