#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "database_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/fs.h"
#include "orva/list.h"
#include "orva/proc.h"

namespace {

const char kPgDump[] = "/usr/orva/pgsql/bin/pg_dump";

// One database into szFile: the dump goes to a temporary file beside it and
// replaces the earlier dump only once pg_dump ended well, so a failing run
// never costs the dump an earlier run made. The dumps hold the users' data:
// 0600, root's. 0, or -1 (logged).
int DumpOne(const char *szDb, const char *szFile)
{
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szFile, nullptr) != 0) {
        ORVA_LOG("Failed to dump database [%s] into %s, orvaerr=[0x%04X]", szDb, szFile, OLIBCErrGet());
        return -1;
    }
    rw.uid = geteuid();
    rw.gid = getegid();
    rw.mode = 0600;
    char szProg[] = "/usr/orva/pgsql/bin/pg_dump";
    char szC[] = "-C";
    char szO[] = "-o";
    char szU[] = "-U";
    char szAdmin[] = "admin";
    char *const rgszArgv[] = {szProg, szC, szO, szU, szAdmin, const_cast<char *>(szDb), nullptr};
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.fdStdout = fileno(rw.fpOut);
    const int ret = OLIBCProcExecIO(kPgDump, rgszArgv, &io);
    if (ret != 0) {
        ORVA_LOG("Failed to dump database [%s], ret=%d", szDb, ret);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("Failed to dump database [%s] into %s, orvaerr=[0x%04X]", szDb, szFile, OLIBCErrGet());
        return -1;
    }
    return 0;
}

// The dumps of the first volume's dump folder. A folder someone else made
// or may change is made anew first: what it held could be read back as a
// dump later.
int DumpAll(const char *szVolume)
{
    char szDir[4096];
    if (snprintf(szDir, sizeof(szDir), "%s/%s", szVolume, ".@pgsql_upgrade") >= static_cast<int>(sizeof(szDir))) {
        ORVA_LOG("Failed to create %s/.@pgsql_upgrade", szVolume);
        return -1;
    }
    const int fdDir = ORVAFSWorkDirOpen(szDir, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755,
                                        ORVA_FS_WORKDIR_REMAKE);
    if (fdDir < 0) {
        ORVA_LOG("Failed to create %s, errno=%m", szDir);
        return -1;
    }
    close(fdDir);
    // A run cut while it dumped left its temporaries here: this folder is
    // on the volume, not among those the run's start clears.
    OLIBCFileRewriteSweep(szDir);
    int ret = 0;
    for (const char *szDb : {"photo", "download", "surveillance", "roundcubemail"}) {
        char szFile[sizeof(szDir) + 32];
        snprintf(szFile, sizeof(szFile), "%s/%s.sql", szDir, szDb);
        if (DumpOne(szDb, szFile) != 0) {
            ret = -1;
        }
    }
    UPDTExecute("/usr/orva/bin/orvaindex -R all");
    return ret;
}

}  // namespace

int UPDTIDumpPgSqlDBs(void)
{
    OLIBSZLIST *pslVolumes = nullptr;
    if (UPDTIListRwVolumes(&pslVolumes) < 0) {
        return -1;
    }
    const int ret = pslVolumes->nItem > 0 ? DumpAll(pslVolumes->item[0]) : 0;
    OLIBCSzListFree(pslVolumes);
    return ret;
}

extern "C" void UPDTDumpPgSqlDB(void)
{
    (void)UPDTIDumpPgSqlDBs();
}
