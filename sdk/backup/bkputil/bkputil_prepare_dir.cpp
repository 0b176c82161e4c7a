#include <errno.h>
#include <libgen.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "bkputil_internal.h"

extern "C" int ORVABkpPrepareDir(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    struct stat st;
    if (lstat(szPath, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return 0;
        }
        BKP_LOG(BKP_LOG_GENERAL, "[%s] is not directory", szPath);
        return -1;
    }
    if (errno != ENOENT) {
        return -1;
    }
    char *szCopy = strdup(szPath);
    if (szCopy == nullptr) {
        return -1;
    }
    const char *szParent = dirname(szCopy);
    // "a" has "." and "/" has itself as parent: nothing more to make.
    int ret = strcmp(szParent, szPath) == 0 ? 0 : ORVABkpPrepareDir(szParent);
    free(szCopy);
    if (ret == 0 && mkdir(szPath, 0777) != 0) {
        // Made by another process meanwhile: fine when it is a directory.
        ret = errno == EEXIST && lstat(szPath, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
    }
    if (ret != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "mkdir [%s] fail", szPath);
    }
    return ret;
}
