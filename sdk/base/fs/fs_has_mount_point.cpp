/*
 * Tells whether anything is mounted at or below a path, by comparing it with the mount points that
 * ORVAFSPathEnum collects: 1 yes, 0 no, -1 on failure.
 */
#include <string.h>

#include "fs_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/list.h"

extern "C" int ORVAFSHasMountPoint(const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szPath, -1);
    OLIBSZLIST *pslMounts = OLIBCSzListAlloc(OLIB_LIST_MIN_SIZE);
    if (pslMounts == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    orva::ScopeExit freeList([&pslMounts] { OLIBCSzListFree(pslMounts); });
    if (ORVAFSPathEnum(nullptr, &pslMounts) != 0) {
        ORVA_ERR_SET(kFsErrEnum);
        return -1;
    }
    size_t cbPath = strlen(szPath);
    if (cbPath > 0 && szPath[cbPath - 1] == '/') {
        cbPath--;
    }
    for (int i = 0; i < pslMounts->nItem; i++) {
        const char *szMount = pslMounts->item[i];
        // The boundary test lets "/a" match "/a" and "/a/b" but not "/ab"; "/" shortens to length
        // 0 and matches every absolute mount point.
        if (strncmp(szMount, szPath, cbPath) == 0 && (szMount[cbPath] == '/' || szMount[cbPath] == '\0')) {
            return 1;
        }
    }
    return 0;
}
