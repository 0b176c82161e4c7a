#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "lib_internal.h"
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
// 0600, root's.
void DumpOne(const char *szDb, const char *szFile)
{
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szFile, nullptr) != 0) {
        ORVA_LOG("Failed to dump database [%s] into %s, orvaerr=[0x%04X]", szDb, szFile, OLIBCErrGet());
        return;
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
        return;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("Failed to dump database [%s] into %s, orvaerr=[0x%04X]", szDb, szFile, OLIBCErrGet());
    }
}

}  // namespace

extern "C" void UPDTDumpPgSqlDB(void)
{
    OLIBSZLIST *pslVolumes = nullptr;
    if (UPDTIListRwVolumes(&pslVolumes) < 0) {
        return;
    }
    char szDir[4096];
    struct stat st;
    if (pslVolumes->nItem <= 0) {
    } else if (snprintf(szDir, sizeof(szDir), "%s/%s", pslVolumes->item[0], ".@pgsql_upgrade") >=
               static_cast<int>(sizeof(szDir))) {
        ORVA_LOG("Failed to create %s/.@pgsql_upgrade", pslVolumes->item[0]);
    } else if (ORVAFSMkdirP(szDir, nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755) != 0 ||
               lstat(szDir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        // A link standing at the name would carry the dumps elsewhere.
        ORVA_LOG("Failed to create %s, errno=%m", szDir);
    } else {
        for (const char *szDb : {"photo", "download", "surveillance", "roundcubemail"}) {
            char szFile[4096 + 32];
            snprintf(szFile, sizeof(szFile), "%s/%s.sql", szDir, szDb);
            DumpOne(szDb, szFile);
        }
        UPDTExecute("/usr/orva/bin/orvaindex -R all");
    }
    OLIBCSzListFree(pslVolumes);
}
