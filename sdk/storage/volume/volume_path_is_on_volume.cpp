#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/volume.h"
#include "volume_internal.h"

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

namespace orva::volume {

bool PathOnVolume(const char *szPath, bool fMissingFolders)
{
    if (szPath == nullptr) {
        return false;
    }
    const size_t cchPath = strlen(szPath);
    if (cchPath == 0 || cchPath >= PATH_MAX || szPath[cchPath - 1] == '\\') {
        return false;
    }
    const size_t cchVol = VolumePrefixLen(szPath);
    if (cchVol == 0 || szPath[cchVol] != '/') {
        return false;
    }
    /* Every component after the mount point: not empty, "." or "..". */
    const char *pch = szPath + cchVol;
    while (*pch == '/') {
        const char *pchNext = strchr(pch + 1, '/');
        const size_t cchComp = pchNext ? static_cast<size_t>(pchNext - pch - 1) : strlen(pch + 1);
        if (cchComp == 0 || (cchComp == 1 && pch[1] == '.') || (cchComp == 2 && pch[1] == '.' && pch[2] == '.')) {
            return false;
        }
        if (pchNext == nullptr) {
            break;
        }
        pch = pchNext;
    }
    /* The part that exists resolves to itself (no link on the way); what is
     * missing cannot be a link. Without fMissingFolders only the last
     * component may be missing. */
    std::string strPart(szPath);
    for (int nMissing = 0;; nMissing++) {
        struct stat st;
        if (lstat(strPart.c_str(), &st) == 0) {
            return ResolvesToItself(strPart);
        }
        if (errno != ENOENT || (nMissing == 1 && !fMissingFolders)) {
            return false;
        }
        const size_t slash = strPart.rfind('/');
        if (slash < cchVol) {
            return false; /* the volume itself is missing */
        }
        strPart.resize(slash);
    }
}

}  // namespace orva::volume

extern "C" int ORVAVolumePathIsOnVolume(const char *szPath)
{
    return orva::volume::PathOnVolume(szPath, false) ? 1 : 0;
}
