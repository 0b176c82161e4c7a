/*
 * Removes everything stacked on one physical volume, from the top down. It looks up the logical
 * volume, unmounts and removes the volumes whose device path extends that path with an "s", then
 * removes the logical volume, its group and finally the physical volume. Failures of the earlier
 * commands are logged without stopping the sequence; the result comes from the last two.
 */
#include <mntent.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

namespace {

// Runs argv; logs "Failed to <command>" when it ran and failed. 0 or -1.
int RunLogged(const char *const rgszArgv[], int line)
{
    // A null output pointer is passed because only the exit status matters here.
    int ret = LvmIToolOutput(rgszArgv, nullptr);
    if (ret == 0) {
        return 0;
    }
    if (ret > 0) {
        char szCmd[1024];
        LvmICommandText(rgszArgv, szCmd, sizeof(szCmd));
        syslog(LOG_ERR, "%s:%d Failed to %s", ORVA_SRC, line, szCmd);
    }
    return -1;
}

// The mounts of devices beginning with szPrefix (aufs layers excepted), as
// pairs of device and mount point, read whole before any is unmounted.
int MountsWithPrefix(const char *szPrefix, OLIBSZLIST **ppslMounts)
{
    // The "e" flag closes the file in child processes.
    FILE *pfMounts = setmntent("/proc/mounts", "re");
    if (pfMounts == nullptr) {
        ORVA_LOG("Failed to open %s", "/proc/mounts");
        return -1;
    }
    int ret = 0;
    struct mntent ent;
    char szBuf[4096];
    while (getmntent_r(pfMounts, &ent, szBuf, sizeof(szBuf)) != nullptr) {
        if (strcmp(ent.mnt_type, "aufs") == 0 || strncmp(ent.mnt_fsname, szPrefix, strlen(szPrefix)) != 0) {
            continue;
        }
        // Device and mount point are pushed together; if either push fails, the caller drops the
        // whole list, so a half pair is not used.
        if (OLIBCSzListPush(ppslMounts, ent.mnt_fsname) < 0 || OLIBCSzListPush(ppslMounts, ent.mnt_dir) < 0) {
            ret = -1;
            break;
        }
    }
    endmntent(pfMounts);
    return ret;
}

}  // namespace

extern "C" int ORVALvmRmLvpath(const char *szPVPath)
{
    if (szPVPath == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    char szLVPath[256];
    // When no logical volume is found, the call ends with 0 before anything is touched.
    if (ORVALvmGetLvpath(szPVPath, szLVPath, sizeof(szLVPath)) != 0) {
        return 0;
    }
    // One byte longer than the path, for the added "s". With "/dev/vg1/lv" the prefix is
    // "/dev/vg1/lvs", so the volume's own mount does not match.
    char szPrefix[sizeof(szLVPath) + 1];
    snprintf(szPrefix, sizeof(szPrefix), "%ss", szLVPath);
    OLIBSZLIST *pslMounts = OLIBCSzListAlloc(512);
    if (pslMounts == nullptr) {
        return -1;
    }
    // Captured by reference, so it frees the list pslMounts points to at return, even if a push
    // changed the pointer.
    auto freeMounts = orva::ScopeExit([&] { OLIBCSzListFree(pslMounts); });
    if (MountsWithPrefix(szPrefix, &pslMounts) != 0) {
        return -1;
    }
    for (int i = 0; i + 1 < pslMounts->nItem; i += 2) {
        const char *szDev = pslMounts->item[i];
        const char *szDir = pslMounts->item[i + 1];
        // The unmount comes first: a mounted directory cannot be removed, nor can a volume in use.
        const char *rgszUmount[] = {"/bin/umount", "-f", "-k", szDir, nullptr};
        RunLogged(rgszUmount, __LINE__);
        sleep(1);
        if (rmdir(szDir) != 0) {
            ORVA_LOG("Failed to rmdir(%s)", szDir);
        }
        const char *rgszLvremove[] = {"/sbin/lvremove", "-f", szDev, nullptr};
        RunLogged(rgszLvremove, __LINE__);
    }
    const char *rgszLvremove[] = {"/sbin/lvremove", "-f", szLVPath, nullptr};
    RunLogged(rgszLvremove, __LINE__);

    char *pchSlash = strrchr(szLVPath, '/');
    if (pchSlash == nullptr) {
        ORVA_LOG("szLVPath=[%s]", szLVPath);
        return -1;
    }
    char szVGPath[sizeof(szLVPath)];
    // Cuts at the last slash: "/dev/vg1/volume_1" becomes "/dev/vg1".
    snprintf(szVGPath, sizeof(szVGPath), "%.*s", static_cast<int>(pchSlash - szLVPath), szLVPath);
    const char *rgszVgremove[] = {"/sbin/vgremove", "-f", szVGPath, nullptr};
    // With a single "-f", pvremove refuses a volume still in a group, so vgremove has to run
    // before it.
    const char *rgszPvremove[] = {"/sbin/pvremove", "-f", szPVPath, nullptr};
    // Both run; the space deletion must learn of either failure.
    int ret = RunLogged(rgszVgremove, __LINE__);
    if (RunLogged(rgszPvremove, __LINE__) != 0) {
        ret = -1;
    }
    return ret;
}
