/*
 * Shared groundwork for the share move steps. CheckPaths validates source and destination and
 * derives the volume, staging and staged names from the destination, asking CheckVolume when the
 * volume's state matters; it changes nothing on disk. The other helpers do the disk work: renaming
 * with the extended-attribute entry, finding a free name for a folder moved aside, and removing
 * trees, files or selected entries. No state is kept between calls, and the checks set the library
 * error with the caller's file and line.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/share.h"
#include "orva/volume.h"
#include "share_move_internal.h"

namespace orvashmove {

namespace {

// 1 when szInner is szOuter or lies below it.
bool AtOrBelow(const char *szInner, const char *szOuter)
{
    // A prefix match plus a boundary test: "/volume1/docs/a" lies below "/volume1/docs", but
    // "/volume1/docs2" does not, since '2' follows the prefix. Reading szInner[cb] stays inside
    // the string because the first cb characters matched.
    const size_t cb = strlen(szOuter);
    return strncmp(szInner, szOuter, cb) == 0 && (szInner[cb] == '\0' || szInner[cb] == '/');
}

// ORVAVolumePathIsOnVolume, also for a path whose parent is missing or a
// file (the database folder's parent is made by the move into place).
bool OnVolume(const char *szPath)
{
    if (ORVAVolumePathIsOnVolume(szPath)) {
        return true;
    }
    const char *pchSlash = strrchr(szPath, '/');
    const std::string parent(szPath, pchSlash != nullptr ? static_cast<size_t>(pchSlash - szPath) : 0);
    const char *szName = pchSlash != nullptr ? pchSlash + 1 : "";
    // With such a last component the parent would say nothing about the folder really meant:
    // "/volume1/docs/.." is /volume1 itself.
    if (szName[0] == '\0' || strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0) {
        return false;
    }
    struct stat st;
    // lstat does not follow links, so a parent that is a link gives false here, as does a look-up
    // failing with anything but ENOENT.
    const bool fMissing = lstat(parent.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
    return fMissing && ORVAVolumePathIsOnVolume(parent.c_str());
}

void BadArg(const char *szFile, int line)
{
    OLIBCErrSetEx(ORVA_ERR_BAD_ARG, szFile, line);
}

}  // namespace

int CheckPaths(const char *szSrc, const char *szDst, bool fWithSrc, bool fVolume, Names *pNames, const char *szFile,
               int line)
{
    if (szDst == nullptr || (fWithSrc && szSrc == nullptr)) {
        syslog(LOG_ERR, "%s:%d Parameters error.", szFile, line);
        BadArg(szFile, line);
        return -1;
    }
    // Without a source the list holds the destination twice, so a null szSrc is not touched.
    for (const char *sz : {szDst, fWithSrc ? szSrc : szDst}) {
        if (strncmp(sz, "/volume", 7) != 0) {
            syslog(LOG_ERR, "%s:%d Parameters error.", szFile, line);
            BadArg(szFile, line);
            return -1;
        }
    }
    if (ShareMoveVolPathGet(szDst, pNames->szVol, sizeof(pNames->szVol)) != 0) {
        BadArg(szFile, line);
        return -1;
    }
    // Runs before the OnVolume loop, so an unmounted or read-only volume is reported with its own
    // code and not as a bad argument.
    if (fVolume && CheckVolume(szDst, pNames->szVol, szFile, line) != 0) {
        return -1;
    }
    // Both are removed or replaced by later steps: only a share folder below
    // a volume, reached without links, may be named.
    for (const char *sz : {szDst, fWithSrc ? szSrc : szDst}) {
        if (!OnVolume(sz)) {
            syslog(LOG_ERR, "%s:%d Parameters error.", szFile, line);
            BadArg(szFile, line);
            return -1;
        }
    }
    // snprintf returns the length it needed, so kPath or more means a cut name, which is refused.
    if (ShareMoveBaseNameGet(szDst, pNames->szName, sizeof(pNames->szName)) != 0 ||
        snprintf(pNames->szTmp, sizeof(pNames->szTmp), "%s/@tmp", pNames->szVol) >= kPath ||
        snprintf(pNames->szStaged, sizeof(pNames->szStaged), "%s/%s", pNames->szTmp, pNames->szName) >= kPath) {
        BadArg(szFile, line);
        return -1;
    }
    // The staged copy is cleaned before the copy and the destination moved
    // aside before the source goes: nested paths would lose the source.
    if (fWithSrc && ((strcmp(szSrc, szDst) != 0 && (AtOrBelow(szSrc, szDst) || AtOrBelow(szDst, szSrc))) ||
                     AtOrBelow(szSrc, pNames->szStaged) || AtOrBelow(pNames->szStaged, szSrc))) {
        syslog(LOG_ERR, "%s:%d Parameters error.", szFile, line);
        BadArg(szFile, line);
        return -1;
    }
    return 0;
}

int CheckVolume(const char *szDst, const char *szVol, const char *szFile, int line)
{
    ORVAVOLINFOLIST info;
    memset(&info, 0, sizeof(info));
    // An unmounted volume's mount point is a folder of the root file system:
    // nothing may be copied there.
    if (ORVAMountVolInfoGet(szVol, &info) != 0 || !info.mounted) {
        // Logged first, while OLIBCErrGet still gives the earlier error; the next line replaces
        // it.
        syslog(LOG_ERR, "%s:%d Failed to get volume info = %s, orvaerr=[0x%04X]", szFile, line, szDst, OLIBCErrGet());
        OLIBCErrSetEx(ORVA_ERR_SHARE_MOVE_NO_VOLUME, szFile, line);
        return -1;
    }
    if (!info.writable) {
        OLIBCErrSetEx(ORVA_ERR_READ_ONLY_FS, szFile, line);
        syslog(LOG_ERR, "%s:%d %s is crashed", szFile, line, szVol);
        return -1;
    }
    return 0;
}

ORVACOPYOPT WholeOpts(const ORVACOPYOPT *pOpt)
{
    ORVACOPYOPT opt;
    memset(&opt, 0, sizeof(opt));
    if (pOpt != nullptr) {
        opt = *pOpt;
    }
    // Set after the caller's options are taken over, so these three win over whatever pOpt held.
    opt.fMove = 0;
    opt.fCopyACL = 1;
    opt.fStopOnError = 1;
    return opt;
}

int RenameWithEA(const char *szFrom, const char *szTo)
{
    // The rename decides the answer, and its failure returns at once so that errno is still the
    // rename's.
    if (rename(szFrom, szTo) != 0) {
        return -1;
    }
    const ORVAEANOTICE notice = {0, 0};
    // The data already stands at szTo, so a failure here is logged and the move still counts as
    // done.
    if (ORVAEARename(szFrom, szTo, -1, &notice) != 0) {
        ORVA_LOG("Fail to move the EA of %s to %s.[0x%04X %s:%d]", szFrom, szTo, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
    }
    return 0;
}

int AsideName(const char *szTmp, const char *szName, char *szBuf, size_t cbBuf)
{
    const long now = static_cast<long>(time(nullptr));
    // For "docs" at second 1700000000 the tries end in "docs.1700000000", "docs.1700000000.1" and
    // so on up to ".999"; after that, or when a name does not fit, the answer is -1.
    for (int n = 0; n < 1000; n++) {
        const int cb = n == 0 ? snprintf(szBuf, cbBuf, "%s/%s.%ld", szTmp, szName, now)
                              : snprintf(szBuf, cbBuf, "%s/%s.%ld.%d", szTmp, szName, now, n);
        if (cb < 0 || static_cast<size_t>(cb) >= cbBuf) {
            return -1;
        }
        struct stat st;
        // Only ENOENT shows that the name is free; after another lstat failure the next number is
        // tried.
        if (lstat(szBuf, &st) != 0 && errno == ENOENT) {
            return 0;
        }
    }
    return -1;
}

int RemoveTree(const char *szPath)
{
    (void)SHAREIRemoveDir(szPath, 0);
    // The removal's own answer is dropped: whether lstat still finds szPath decides the result.
    struct stat st;
    return lstat(szPath, &st) == 0 ? -1 : 0;
}

int RemovePath(const char *szPath)
{
    struct stat st;
    if (lstat(szPath, &st) != 0) {
        return 0;
    }
    // lstat did not follow links, so a link to a folder goes to unlink below and its target stays.
    if (S_ISDIR(st.st_mode)) {
        return RemoveTree(szPath);
    }
    if (unlink(szPath) != 0) {
        return -1;
    }
    const ORVAEANOTICE notice = {0, 0};
    (void)ORVAEARemove(szPath, -1, &notice);
    return 0;
}

int ListNames(const char *szDir, std::vector<std::string> *pNames)
{
    pNames->clear();
    DIR *pDir = opendir(szDir);
    if (pDir == nullptr) {
        return errno == ENOENT ? 0 : -1;
    }
    // readdir gives null both at the end and on failure; clearing errno first tells them apart.
    // The value is saved before closedir, which may change it. On -1 the list may be partial.
    errno = 0;
    for (struct dirent *pEnt = readdir(pDir); pEnt != nullptr; pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
            pNames->emplace_back(pEnt->d_name);
        }
    }
    const int err = errno;
    closedir(pDir);
    return err == 0 ? 0 : -1;
}

int RemoveEntries(const char *szDir, const std::vector<std::string> &keep)
{
    // The names are read in full before the first removal, so deleting cannot disturb the
    // directory scan.
    std::vector<std::string> names;
    if (ListNames(szDir, &names) != 0) {
        return -1;
    }
    int rc = 0;
    for (const std::string &name : names) {
        if (std::find(keep.begin(), keep.end(), name) != keep.end()) {
            continue;
        }
        const std::string path = std::string(szDir) + "/" + name;
        // A failed entry does not stop the loop; the others are still tried and -1 is returned at
        // the end.
        if (RemovePath(path.c_str()) != 0) {
            rc = -1;
        }
    }
    return rc;
}

}  // namespace orvashmove
