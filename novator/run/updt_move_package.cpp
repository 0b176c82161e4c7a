#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "run_internal.h"

namespace {

// Users who may write the volume's top level may have put anything at the
// staging names first. "mv" moves INTO a folder (or a link to one) standing
// at its target: whatever is not a plain file there goes first, never
// followed ("rm -rf" removes a link, not what it names).
bool ClearTheWay(const char *szDst, bool fKeepFile)
{
    struct stat st;
    if (lstat(szDst, &st) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(st.st_mode)) {
        const char *rgszArgv[] = {"/bin/rm", "-rf", szDst, nullptr};
        if (UPDTIRun(rgszArgv) != 0) {
            ORVA_LOG("remove %s fail [%m]", szDst);
            return false;
        }
    } else if (!(fKeepFile && S_ISREG(st.st_mode)) && unlink(szDst) != 0 && errno != ENOENT) {
        ORVA_LOG("unlink %s fail [%m]", szDst);
        return false;
    }
    return true;
}

// Moves szSrc to exactly the name szDst ("-T": never into what stands
// there), then leaves it root's, not writable by others, and on disk.
bool Stage(const char *szCmd, const char *szSrc, const char *szDst, bool fDir)
{
    return ClearTheWay(szDst, !fDir) && UPDTExecuteArgv(szCmd, "/bin/mv", "-f", "-T", szSrc, szDst, nullptr) == 0 &&
           UPDTISettleStaged(szDst, fDir);
}

// The archive is moved as it is only when root alone can hold it open for
// writing; otherwise root stages its own copy of the very file checked,
// read through a descriptor opened without following a link, and removes
// it. What cannot be opened so (a link) is moved as it is, and the staging
// fails on what the move put there.
bool StageArchive(const char *szCmd, const char *szUpdDir, const char *szSrc, const char *szDst)
{
    const int fdUpd = open(szUpdDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fdSrc = fdUpd >= 0 ? openat(fdUpd, "hda1.tgz", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    struct stat stUpd, stSrc;
    bool fOk;
    if (fdSrc >= 0 && fstat(fdUpd, &stUpd) == 0 && fstat(fdSrc, &stSrc) == 0 && S_ISREG(stSrc.st_mode) &&
        !UPDTIRootsAlone(stSrc, UPDTIRootsFolder(stUpd))) {
        fOk = ClearTheWay(szDst, true) && UPDTIStageCopy(fdSrc, stSrc, szDst);
        if (fOk && unlinkat(fdUpd, "hda1.tgz", 0) != 0 && errno != ENOENT) {
            ORVA_LOG("unlink %s fail [%m]", szSrc);
        }
    } else {
        fOk = Stage(szCmd, szSrc, szDst, false);
    }
    if (fdSrc >= 0) {
        close(fdSrc);
    }
    if (fdUpd >= 0) {
        close(fdUpd);
    }
    return fOk;
}

}  // namespace

extern "C" int UPDTMovePackage(const char *szUpdDir, const char *szVolume, const PATCHVERSION *pVersion,
                               int fExtract)
{
    (void)fExtract;  // the archive is always moved, never extracted
    if (szUpdDir == nullptr || szVolume == nullptr || pVersion == nullptr) {
        UPDTRemoveUpgradeFiles();
        return -1;
    }
    char szSrc[PATH_MAX], szDst[PATH_MAX], szCmd[2 * PATH_MAX + 32];
    // What a staging cut by a power failure left is no longer anyone's.
    for (const char *szName : {"OrvaUpgrade.tar.gz", "OrvaUpgradePackages"}) {
        snprintf(szDst, sizeof(szDst), "%s/%s", szVolume, szName);
        UPDTIRemoveCopyLeftovers(szDst);
    }
    snprintf(szSrc, sizeof(szSrc), "%s/hda1.tgz", szUpdDir);
    if (access(szSrc, F_OK) == 0) {
        ORVA_LOG("Move hda1.tgz to OrvaUpgrade.tar.gz");
        snprintf(szDst, sizeof(szDst), "%s/OrvaUpgrade.tar.gz", szVolume);
        snprintf(szCmd, sizeof(szCmd), "/bin/mv -f %s/hda1.tgz %s/OrvaUpgrade.tar.gz", szUpdDir, szVolume);
        if (!StageArchive(szCmd, szUpdDir, szSrc, szDst)) {
            ORVA_LOG("UPDTExecute(%s) fail.", szCmd);
            UPDTRemoveUpgradeFiles();
            return -1;
        }
    }
    UPDTSetProgress('C', 70);
    snprintf(szSrc, sizeof(szSrc), "%s/packages", szUpdDir);
    struct stat st;
    if (stat(szSrc, &st) == 0 && S_ISDIR(st.st_mode)) {
        snprintf(szDst, sizeof(szDst), "%s/OrvaUpgradePackages", szVolume);
        snprintf(szCmd, sizeof(szCmd), "/bin/mv -f %s/packages %s/OrvaUpgradePackages", szUpdDir, szVolume);
        if (!ClearTheWay(szDst, false) ||
            UPDTExecuteArgv(szCmd, "/bin/mv", "-f", "-T", szSrc, szDst, nullptr) != 0) {
            ORVA_LOG("mv packages to %s/OrvaUpgradePackages fail.", szVolume);
        }
        // Whatever stands at the name now is what the next boot installs
        // as root: it must be root's own folder, or nothing is staged.
        struct stat stDst;
        if (lstat(szDst, &stDst) == 0 && !UPDTISettleStaged(szDst, true)) {
            ORVA_LOG("mv packages to %s/OrvaUpgradePackages fail.", szVolume);
            UPDTRemoveUpgradeFiles();
            return -1;
        }
    }
    return 0;
}
