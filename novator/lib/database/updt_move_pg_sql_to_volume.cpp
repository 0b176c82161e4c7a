#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "database_internal.h"
#include "novator/updt.h"
#include "orva/copy.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/service.h"
#include "orva/share.h"

namespace {

constexpr int kStagedOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool Exists(const char *szPath)
{
    struct stat st;
    return lstat(szPath, &st) == 0;
}

// Removes the tree at szPath (a link there goes, never followed).
bool RemoveIfThere(const char *szPath)
{
    if (Exists(szPath) && ShareDirRemoveTree(szPath) != 0) {
        ORVA_LOG("Failed to remove %s", szPath);
        return false;
    }
    return true;
}

// The renames of the system partition's folder reach its disk before the
// service's link changes.
void SyncDatabaseParent()
{
    const int fd = open("/var/database", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        ORVA_LOG("Failed to sync /var/database, errno=%m");
    }
    if (fd >= 0) {
        close(fd);
    }
}

// The whole copy is built in the volume's "@tmp" and renamed into place:
// a copy cut short never stands at the database's name.
bool CopyIntoPlace(const char *szVolume, const char *szDst)
{
    char szTmp[512];
    char szStage[512];
    constexpr char kStageName[] = "@pgsql";
    if (snprintf(szTmp, sizeof(szTmp), "%s/@tmp", szVolume) >= static_cast<int>(sizeof(szTmp)) ||
        snprintf(szStage, sizeof(szStage), "%s/%s", szTmp, kStageName) >= static_cast<int>(sizeof(szStage))) {
        return false;
    }
    // Share moves keep data there: a folder someone else may change is
    // taken over with what it holds, not emptied.
    const int fdTmp = ORVAFSWorkDirOpen(szTmp, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755, 0);
    if (fdTmp < 0) {
        return false;
    }
    struct Close {
        int fd;
        ~Close() { close(fd); }
    } closeTmp{fdTmp}, closeStage{-1};
    if (!RemoveIfThere(szStage)) {
        return false;
    }
    ORVACOPYOPT opt = {};
    opt.fOverwrite = 1;
    opt.fStopOnError = 1;
    // The copy is taken as the folder found in root's "@tmp", never a link
    // or a FIFO put at a name, and synced and checked through it.
    struct stat stTmp, stStage, st;
    if (ORVACopyIDirWhole(UPDT_PGSQL_DIR, szStage, &opt) == 0 && fstat(fdTmp, &stTmp) == 0) {
        closeStage.fd = openat(fdTmp, kStageName, kStagedOpen);
    }
    if (closeStage.fd < 0 || fstat(closeStage.fd, &stStage) != 0 || !S_ISDIR(stStage.st_mode) ||
        stStage.st_dev != stTmp.st_dev || syncfs(closeStage.fd) != 0) {
        RemoveIfThere(szStage);
        return false;
    }
    // Not in use while the link points at the system partition: an
    // earlier run's copy, or a folder left from elsewhere.
    if (!RemoveIfThere(szDst)) {
        RemoveIfThere(szStage);
        return false;
    }
    if (renameat(fdTmp, kStageName, AT_FDCWD, szDst) != 0) {
        ORVA_LOG("Failed to rename %s to %s, errno=%m", szStage, szDst);
        RemoveIfThere(szStage);
        return false;
    }
    // The service is pointed at the name: it must hold the copy made.
    if (lstat(szDst, &st) != 0 || st.st_dev != stStage.st_dev || st.st_ino != stStage.st_ino) {
        ORVA_LOG("refused %s, not the copy moved there", szDst);
        return false;
    }
    if (syncfs(closeStage.fd) != 0) {
        ORVA_LOG("Failed to sync %s, errno=%m", szDst);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int UPDTMovePgSQLToVolume(const char *szVolume)
{
    if (szVolume == nullptr) {
        return -1;
    }
    char szDbDir[512];
    if (UPDTIPrepareDatabaseDir(szVolume, szDbDir, sizeof(szDbDir)) != 0) {
        return -1;
    }
    char szDst[512];
    if (snprintf(szDst, sizeof(szDst), "%s/%s", szDbDir, "pgsql") >= static_cast<int>(sizeof(szDst))) {
        ORVA_LOG("Failed to move pgsql to %s/pgsql", szDbDir);
        return -1;
    }
    // Copied whole before anything of the old place goes: a copy stopping
    // midway must leave the one database where the service finds it.
    if (!CopyIntoPlace(szVolume, szDst)) {
        ORVA_LOG("Failed to move pgsql to %s", szDst);
        return -1;
    }
    // Aside before the link changes: a run that finds the folder aside
    // knows by the link whether to remove it or bring it back.
    if (!RemoveIfThere(UPDT_PGSQL_ASIDE) || rename(UPDT_PGSQL_DIR, UPDT_PGSQL_ASIDE) != 0) {
        ORVA_LOG("Failed to move %s aside, errno=%m", UPDT_PGSQL_DIR);
        return -1;
    }
    SyncDatabaseParent();
    if (ORVAServiceLinkSet(ORVA_SERVICE_PGSQL, szDst) != 0) {
        ORVA_LOG("Failed to link pgsql to %s, orvaerr=[0x%04X]", szDst, OLIBCErrGet());
        if (rename(UPDT_PGSQL_ASIDE, UPDT_PGSQL_DIR) != 0) {
            ORVA_LOG("Failed to bring back %s, errno=%m", UPDT_PGSQL_DIR);
        }
        return -1;
    }
    return 0;
}
