/*
 * Unmounts the CIFS, ISO 9660 or UDF mounts at a path, or also below it when mode is 1. Matching
 * mount points are first copied from /proc/mounts into a list, and the unmount program runs for
 * each only after the table is closed, so the table does not change while it is read. Finding no
 * match is success.
 */
#include <mntent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fs_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/list.h"
#include "orva/proc.h"

namespace {
constexpr uint32_t kRemoteTypes =
    ORVA_FS_TYPE_BIT(ORVA_FS_CIFS) | ORVA_FS_TYPE_BIT(ORVA_FS_ISO9660) | ORVA_FS_TYPE_BIT(ORVA_FS_UDF);
constexpr size_t kPathMax = 4094;
// Long enough for a live server to answer; a dead one must not hold the
// caller (a share delete holds the share lock meanwhile) for ever.
constexpr unsigned long kUnmountSec = 60;
constexpr char kUnmountProg[] = "/usr/orva/bin/orvamount";

// Runs the unmount program on szMount with an environment of PATH alone.
int UnmountRun(const char *szMount)
{
    char szRemove[] = "--remove";
    char *rgszArgv[] = {const_cast<char *>(kUnmountProg), szRemove, const_cast<char *>(szMount), nullptr};
    OLIBPROCIO io = OLIBPROCIO_INIT;
    const char *szPath = getenv("PATH");
    io.szEnvPath = szPath != nullptr ? szPath : "";
    io.ulSecTimeout = kUnmountSec;
    return OLIBCProcExecIO(kUnmountProg, rgszArgv, &io);
}
}  // namespace

extern "C" int ORVAFSIsoRemoteUnmount(const char *szPath, uint32_t typeMask, int mode)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szPath, -1);
    // A mask without any remote type leaves nothing to do, so the mount table is not opened.
    if ((typeMask & kRemoteTypes) == 0) {
        return 0;
    }
    OLIBSZLIST *pslMounts = OLIBCSzListAlloc(OLIB_LIST_MIN_SIZE);
    if (pslMounts == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Captured by reference, because pushing takes the pointer's address and may change it.
    orva::ScopeExit freeList([&pslMounts] { OLIBCSzListFree(pslMounts); });
    size_t cbPath = strlen(szPath);
    if (cbPath > kPathMax) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Room for the longest accepted path, 4094 characters, and its terminator.
    char szBase[kPathMax + 2];
    memcpy(szBase, szPath, cbPath + 1);
    // The mount table has no trailing slash, so "/mnt/a/" must become "/mnt/a" to compare equal.
    if (cbPath > 0 && szBase[cbPath - 1] == '/') {
        szBase[--cbPath] = '\0';
    }

    FILE *fp = setmntent("/proc/mounts", "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    {
        orva::ScopeExit closeMounts([fp] { endmntent(fp); });
        while (struct mntent *pEnt = getmntent(fp)) {
            if ((ORVAFSITypeBitByName(pEnt->mnt_type) & typeMask) == 0) {
                continue;
            }
            // In mode 1 "/mnt/a" takes "/mnt/a" and "/mnt/a/b" but not "/mnt/ab"; any other mode
            // needs equality.
            bool fMatch = mode == 1 ? strncmp(pEnt->mnt_dir, szBase, cbPath) == 0 &&
                                          (pEnt->mnt_dir[cbPath] == '/' || pEnt->mnt_dir[cbPath] == '\0')
                                    : strcmp(pEnt->mnt_dir, szBase) == 0;
            if (!fMatch) {
                continue;
            }
            if (OLIBCSzListPush(&pslMounts, pEnt->mnt_dir) < 0) {
                return -1;
            }
            // An exact search ends at its first match, so at most one mount is queued.
            if (mode != 1) {
                break;
            }
        }
    }

    for (int i = 0; i < pslMounts->nItem; i++) {
        const char *szMount = pslMounts->item[i];
        // The first failure ends the run: mounts already removed stay removed and later ones are
        // not tried.
        if (UnmountRun(szMount) != 0) {
            const char *szFile = OLIBCErrGetFile();
            ORVA_LOG("Fail to umount %s[0x%04X %s:%d]", szMount, OLIBCErrGet(), szFile != nullptr ? szFile : "",
                     OLIBCErrGetLine());
            return -1;
        }
    }
    return 0;
}
