/*
 * Tells whether a set of files would fit on the file system holding a folder, by taking each
 * file's allocated size from the free space. A file that cannot be examined fails the whole check.
 */
#include <sys/stat.h>
#include <sys/vfs.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UPDTCheckBackupSpace(int nFiles, const char (*rgszFiles)[64], const char *szDir)
{
    if (rgszFiles == nullptr || szDir == nullptr || nFiles < 0) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    struct statfs sfs;
    if (statfs(szDir, &sfs) != 0) {
        ORVA_LOG("failed to statfs %s", szDir);
        return -1;
    }
    // f_bavail leaves out the blocks reserved for root. The count is signed so that a shortage
    // goes below zero instead of wrapping.
    int64_t cbFree = static_cast<int64_t>(sfs.f_bavail) * static_cast<int64_t>(sfs.f_bsize);
    for (int i = 0; i < nFiles; ++i) {
        struct stat st;
        if (stat(rgszFiles[i], &st) != 0) {
            ORVA_LOG("can't stat file %s", rgszFiles[i]);
            return -1;
        }
        // st_blocks counts units of 512 bytes whatever the file system's block size.
        cbFree -= static_cast<int64_t>(st.st_blocks) * 512;
    }
    if (cbFree < 0) {
        ORVA_LOG("not enough space.");
        return -1;
    }
    return 0;
}
