#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "ea_copy_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

namespace {

// 1 a real folder, 0 missing, -1 something else is there (a link too).
int EAFolderState(const char *szPath)
{
    struct stat st;
    if (lstat(szPath, &st) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    return S_ISDIR(st.st_mode) ? 1 : -1;
}

}  // namespace

extern "C" int EAPrepareDestPath(int mode, const char *szPath, char *szBuf, int size)
{
    if (szPath == nullptr || szBuf == nullptr || size < 1) {
        return -1;
    }
    if (ORVAEADirPath(mode, szPath, szBuf, size) != 0) {
        ORVA_LOG("Failed to get EA path of %s.\n", szPath);
        return -1;
    }
    if (mode == ORVA_EA_MODE_FOLDER) {
        // Looked at through a linked "@eaDir", the per-file folder would be
        // someone else's.
        char *pSlash = strrchr(szBuf, '/');
        if (pSlash != nullptr) {
            *pSlash = '\0';
            int parent = EAFolderState(szBuf[0] == '\0' ? "/" : szBuf);
            *pSlash = '/';
            if (parent < 0) {
                ORVA_LOG("%s is not a folder.", szBuf);
                return -1;
            }
        }
    }
    int state = EAFolderState(szBuf);
    if (state < 0) {
        ORVA_LOG("%s is not a folder.", szBuf);
        return -1;
    }
    if (state == 0) {
        return ORVAEAMkdir(mode == ORVA_EA_MODE_FOLDER ? 1 : 0, szBuf) == 0 ? 0 : -1;
    }
    if (mode != ORVA_EA_MODE_FOLDER) {
        return 0;
    }
    if (EAIRemoveTree(szBuf) != 0) {
        ORVA_LOG("Failed to rm -rf %s.\n", szBuf);
        return -1;
    }
    return ORVAEAMkdir(0, szBuf) == 0 ? 0 : -1;
}
