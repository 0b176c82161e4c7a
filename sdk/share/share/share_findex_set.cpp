#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/index.h"
#include "orva/ownfile.h"
#include "orva/proc.h"
#include "orva/share.h"

namespace {

constexpr char kSqlite[] = "/usr/orva/bin/sqlite3";
constexpr char kSchema[] = "/usr/orva/etc.defaults/fileindex.sql";
constexpr char kDbName[] = "ORVA@.fileindexdb";

void RemoveFile(const std::string &strPath)
{
    char szProg[] = "/bin/rm";
    char szOpt[] = "-rf";
    char *const rgszArgv[] = {szProg, szOpt, const_cast<char *>(strPath.c_str()), nullptr};
    OLIBPROCIO io = OLIBPROCIO_INIT;
    OLIBCProcExecIO(szProg, rgszArgv, &io);
}

// Root's folder at strDir taken as it stands, whatever its mode (0777 by
// design): another account's, made his beforehand, is taken away and made
// anew. Its descriptor, or -1.
int OwnFolder(const std::string &strDir)
{
    const OLIBFILEOWNNAME name = {1, O_RDONLY, 0777, [](const struct stat *) { return 1; }};
    const int fd = OLIBCFileOwnNameRemake(strDir.c_str(), &name, 1);
    if (fd < 0) {
        ORVA_LOG("Failed to make %s root's own, errno=%m", strDir.c_str());
        ORVA_ERR_SET(ORVA_ERR_EA_MKDIR);
    }
    return fd;
}

// Copies the database fdDb into a new file of root's at kDbName in the
// folder fdDir, mode 0777 set on the file made. 0, or -1.
int PlaceDb(int fdDb, int fdDir, const char *szDb)
{
    int fd = -1;
    for (int i = 0; i < 4 && fd < 0; i++) {
        fd = openat(fdDir, kDbName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Put there again since the removal: another account's, taken away.
        if (fd < 0 && (errno != EEXIST || unlinkat(fdDir, kDbName, 0) != 0)) {
            break;
        }
    }
    if (fd < 0) {
        ORVA_LOG("Failed to create %s, errno=%m", szDb);
        return -1;
    }
    orva::ScopeExit closeDb([&] { close(fd); });
    char buf[65536];
    ssize_t cb;
    while ((cb = read(fdDb, buf, sizeof(buf))) > 0) {
        if (write(fd, buf, static_cast<size_t>(cb)) != cb) {
            cb = -1;
            break;
        }
    }
    struct stat st, stName;
    if (cb < 0 || fchmod(fd, 0777) != 0 || fsync(fd) != 0 || fstat(fd, &st) != 0) {
        ORVA_LOG("Failed to write %s, errno=%m", szDb);
        unlinkat(fdDir, kDbName, 0);
        return -1;
    }
    // Swapped meanwhile in the open folder: the daemon is not sent to it.
    if (fstatat(fdDir, kDbName, &stName, AT_SYMLINK_NOFOLLOW) != 0 || stName.st_dev != st.st_dev ||
        stName.st_ino != st.st_ino) {
        ORVA_LOG("%s was replaced while it was made", szDb);
        return -1;
    }
    return 0;
}

int SwitchOn(const char *szName, const ORVASHARE *pShare)
{
    char szDb[4096];
    if (ORVAShareFIndexDBPathGet(szName, szDb, sizeof(szDb)) < 0) {
        return -1;
    }
    const std::string strDb(szDb);
    RemoveFile(strDb);
    const std::string strDir = strDb.substr(0, strDb.rfind('/'));
    struct stat st;
    if (lstat(strDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        RemoveFile(strDir);
        if (ORVAEAMkdir(1, strDir.c_str()) != 0) {
            return -1;
        }
    }
    const int fdDir = OwnFolder(strDir);
    if (fdDir < 0) {
        return -1;
    }
    orva::ScopeExit closeDir([&] { close(fdDir); });
    // The program works by name: made in a folder of root's alone, so that
    // it follows nothing planted at the database's or its journal's name.
    char szPrivate[] = "/tmp/orva-findex.XXXXXX";
    if (mkdtemp(szPrivate) == nullptr) {
        ORVA_LOG("Failed to make a folder for %s, errno=%m", szDb);
        ORVA_ERR_SET(ORVA_ERR_INDEX_CREATE);
        return -1;
    }
    std::string strMade = std::string(szPrivate) + "/" + kDbName;
    orva::ScopeExit removePrivate([&] { OLIBCFileRemoveTree(szPrivate); });
    // The schema goes in on standard input: no shell sees the path.
    const int fdSchema = open(kSchema, O_RDONLY | O_CLOEXEC);
    if (fdSchema < 0) {
        ORVA_LOG("Failed to open %s", kSchema);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char szProg[] = "sqlite3";
    char *const rgszArgv[] = {szProg, strMade.data(), nullptr};
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.fdStdin = fdSchema;
    const int ret = OLIBCProcExecIO(kSqlite, rgszArgv, &io);
    close(fdSchema);
    const int fdMade = ret == 0 ? open(strMade.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (fdMade < 0) {
        ORVA_LOG("Failed to create %s, ret=%d", szDb, ret);
        if (ret >= 0) {
            ORVA_ERR_SET(ORVA_ERR_INDEX_CREATE);
        }
        return -1;
    }
    const int placed = PlaceDb(fdMade, fdDir, szDb);
    close(fdMade);
    if (placed != 0) {
        ORVA_ERR_SET(ORVA_ERR_INDEX_CREATE);
        return -1;
    }
    ORVAFIndexAdd(pShare->szPath, nullptr, ORVA_FINDEX_OP_FULL);
    ORVAFIndexNotify(szName, ORVA_FINDEX_NOTIFY_SET);
    return 0;
}

int SwitchOff(const char *szName)
{
    ORVAFIndexNotify(szName, ORVA_FINDEX_NOTIFY_UNSET);
    char szDb[4096];
    char szQueue[4096];
    if (ORVAShareFIndexDBPathGet(szName, szDb, sizeof(szDb)) < 0 ||
        ORVAShareFIndexQueuePathGet(szName, szQueue, sizeof(szQueue)) < 0) {
        return -1;
    }
    for (const std::string &str : {std::string(szDb), std::string(szDb) + "-journal", std::string(szQueue),
                                    std::string(szQueue) + ".tmp"}) {
        RemoveFile(str);
    }
    return 0;
}

}  // namespace

extern "C" int ORVAShareFIndexSet(int fOn, const char *szName)
{
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    if (!ORVAIndexSupportFileIndex()) {
        ORVA_ERR_SET(ORVA_ERR_INDEX_UNSUPPORTED);
        return -1;
    }
    ORVASHARE *pShare = nullptr;
    const int ret = ORVAShareGet(szName, &pShare);
    orva::ScopeExit freeShare([&] { ORVAShareFree(pShare); });
    if (ret < 0) {
        return -1;
    }
    if (strncmp(pShare->szPath, "/volumeUSB", 10) == 0 || strncmp(pShare->szPath, "/volumeSATA", 11) == 0) {
        return -1;
    }
    return fOn == 1 ? SwitchOn(szName, pShare) : SwitchOff(szName);
}
