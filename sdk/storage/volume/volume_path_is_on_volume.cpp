#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/volume.h"

namespace {

/* Length of the mount point at the start of szPath, or 0. */
size_t VolumePrefixLen(const char *szPath)
{
    static const char *const rgszPrefix[] = {"/volumeX", "/volumeUSB", "/volumeSATA", "/volume"};
    for (const char *szPrefix : rgszPrefix) {
        const size_t cch = strlen(szPrefix);
        if (strncmp(szPath, szPrefix, cch) != 0) {
            continue;
        }
        size_t cchNum = strspn(szPath + cch, "0123456789");
        if (cchNum == 0) {
            return 0;
        }
        return cch + cchNum;
    }
    return 0;
}

/* realpath(szPath) == szPath. */
bool ResolvesToItself(const std::string &strPath)
{
    char szReal[PATH_MAX];
    if (realpath(strPath.c_str(), szReal) == nullptr) {
        return false;
    }
    return strPath == szReal;
}

}  // namespace

extern "C" int ORVAVolumePathIsOnVolume(const char *szPath)
{
    if (szPath == nullptr) {
        return 0;
    }
    const size_t cchPath = strlen(szPath);
    if (cchPath == 0 || cchPath >= PATH_MAX || szPath[cchPath - 1] == '\\') {
        return 0;
    }
    const size_t cchVol = VolumePrefixLen(szPath);
    if (cchVol == 0 || szPath[cchVol] != '/') {
        return 0;
    }
    /* Every component after the mount point: not empty, "." or "..". */
    const char *pch = szPath + cchVol;
    while (*pch == '/') {
        const char *pchNext = strchr(pch + 1, '/');
        const size_t cchComp = pchNext ? static_cast<size_t>(pchNext - pch - 1) : strlen(pch + 1);
        if (cchComp == 0 || (cchComp == 1 && pch[1] == '.') || (cchComp == 2 && pch[1] == '.' && pch[2] == '.')) {
            return 0;
        }
        if (pchNext == nullptr) {
            break;
        }
        pch = pchNext;
    }
    const std::string strPath(szPath);
    if (ResolvesToItself(strPath)) {
        return 1;
    }
    /* A missing last component: its parent must resolve to itself, and the
     * last component must really be missing (a dangling link is not). */
    const std::string strParent = strPath.substr(0, strPath.rfind('/'));
    if (!ResolvesToItself(strParent)) {
        return 0;
    }
    struct stat st;
    return lstat(szPath, &st) != 0 && errno == ENOENT ? 1 : 0;
}
