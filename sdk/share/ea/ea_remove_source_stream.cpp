/*
 * Removes the attribute data of a source file: its flat stream file and, with fRemoveFolder, the
 * whole per-file folder. Failures are not reported to the caller.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

void EAIRemoveSourceStream(const EAName &entry, int fRemoveFolder)
{
    char szPath[ORVA_EA_PATH_BUF];
    // The upgrade runs first because it may move old data into the flat stream file deleted below,
    // and may make "@eaDir" itself. Results 0 and 1 lead to that deletion; 2 (nothing to upgrade)
    // and -1 skip it.
    const int up = EAIUpgrade(entry, ORVA_EA_STREAM);
    EAFd ea(EAIOpenDirAt(entry.fd, ORVA_EA_DIR));
    if (ea.fd < 0) {
        return;
    }
    if ((up == 0 || up == 1) && EAPath(ORVA_EA_MODE_FLAT, entry.szPath, ORVA_EA_STREAM, szPath, sizeof(szPath)) == 0) {
        (void)unlinkat(ea.fd, EAILast(szPath), 0);  // a link is removed itself
    }
    struct stat st;
    if (fRemoveFolder && ORVAEADirPath(ORVA_EA_MODE_FOLDER, entry.szPath, szPath, sizeof(szPath)) == 0 &&
        fstatat(ea.fd, EAILast(szPath), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        EAIRemoveTree(ea.fd, EAILast(szPath)) != 0) {
        ORVA_LOG("Failed to rm -rf %s. %m", szPath);
    }
}

extern "C" void EARemoveSourceStream(const char *szSrc, int fRemoveFolder)
{
    if (szSrc == nullptr) {
        return;
    }
    EAName entry;
    if (entry.Open(szSrc) >= 0) {
        EAIRemoveSourceStream(entry, fRemoveFolder);
    }
}
