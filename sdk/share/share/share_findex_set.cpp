#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/index.h"
#include "orva/proc.h"
#include "orva/share.h"

namespace {

constexpr char kSqlite[] = "/usr/orva/bin/sqlite3";
constexpr char kSchema[] = "/usr/orva/etc.defaults/fileindex.sql";

void RemoveFile(const std::string &strPath)
{
    char szProg[] = "/bin/rm";
    char szOpt[] = "-rf";
    char *const rgszArgv[] = {szProg, szOpt, const_cast<char *>(strPath.c_str()), nullptr};
    OLIBPROCIO io = OLIBPROCIO_INIT;
    OLIBCProcExecIO(szProg, rgszArgv, &io);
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
    // The schema goes in on standard input: no shell sees the path.
    const int fdSchema = open(kSchema, O_RDONLY | O_CLOEXEC);
    if (fdSchema < 0) {
        ORVA_LOG("Failed to open %s", kSchema);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char szProg[] = "sqlite3";
    char *const rgszArgv[] = {szProg, szDb, nullptr};
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.fdStdin = fdSchema;
    const int ret = OLIBCProcExecIO(kSqlite, rgszArgv, &io);
    close(fdSchema);
    if (ret != 0) {
        ORVA_LOG("Failed to create %s, ret=%d", szDb, ret);
        if (ret > 0) {
            ORVA_ERR_SET(ORVA_ERR_INDEX_CREATE);
        }
        return -1;
    }
    chmod(szDb, 0777);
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
