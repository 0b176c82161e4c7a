#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "group_dump_internal.h"
#include "orva/group_dump.h"
#include "orva/errcheck.h"

namespace {

// A temporary file for writing, truncated, with the owner and mode of the
// live file it replaces (root:root 0644 when there is none): the names are
// fixed, and the file must not become world-writable under a mask of 0.
FILE *OpenTemp(const GroupITempFile &file)
{
    struct stat st;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0644;
    if (stat(file.szLive, &st) == 0) {
        uid = st.st_uid;
        gid = st.st_gid;
        mode = st.st_mode & 07777;
    }
    const int fd = open(file.szTemp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    FILE *fp = nullptr;
    if (fchown(fd, uid, gid) != 0 || fchmod(fd, mode) != 0 || (fp = fdopen(fd, "w")) == nullptr) {
        close(fd);
        return nullptr;
    }
    return fp;
}

// Flushes and syncs a temporary file, so that a power cut after the renames
// never leaves an empty live file: 0 or -1.
int FlushAndSync(FILE *fp)
{
    if (fflush(fp) != 0) {
        ORVA_LOG("fflush() failed!! errno=%d/%m", errno);
        ORVA_ERR_SET(errno == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE);
        return -1;
    }
    if (fsync(fileno(fp)) != 0) {
        ORVA_LOG("fsync() failed!! errno=%d/%m", errno);
        ORVA_ERR_SET(errno == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE);
        return -1;
    }
    return 0;
}

struct WriteCtx {
    FILE *fpGroup;
    FILE *fpDesc;
    const OLIBSZHASH *pNames;
    const OLIBSZHASH *pDescs;
};

// A local group's line and its description: 1, or -1.
int WriteOne(const char *szUpper, void *pCtx)
{
    const WriteCtx &ctx = *static_cast<const WriteCtx *>(pCtx);
    if (UserINameKind(szUpper) != ORVA_ACCOUNT_KIND_LOCAL) {
        return 1;
    }
    const char *szLine = OLIBCSzHashGetValue(ctx.pNames, szUpper);
    if (szLine == nullptr) {
        ORVA_LOG("OLIBCSzHashGetValue(%s) failed", szUpper);
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return -1;
    }
    if (fprintf(ctx.fpGroup, "%s\n", szLine) < 0) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    const char *szDesc = OLIBCSzHashGetValue(ctx.pDescs, szUpper);
    if (szDesc != nullptr && fprintf(ctx.fpDesc, "%s\n", szDesc) < 0) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    return 1;
}

// The gid index line, then each local group of the gid file in key order
// with its description: 0 or -1.
int WriteGroups(ORVAGROUPDB *pDb, FILE *fpGroup, FILE *fpDesc, const OLIBSZHASH *pNames, const OLIBSZHASH *pDescs)
{
    int32_t currentGid = 0;
    if (OLIBCBdbNumberGet(pDb->pGRPGID, GROUP_KEY_CURRENT_GID, GROUP_KEY_CURRENT_GID_LEN, &currentGid) != 0) {
        return -1;
    }
    if (fprintf(fpGroup, "#$%s$%d$\n", GROUP_GID_INDEX_NAME, currentGid) < 0) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    WriteCtx ctx = {fpGroup, fpDesc, pNames, pDescs};
    return UserIIdWalk(pDb->pGRPGID, WriteOne, &ctx) == 1 ? 0 : -1;
}

}  // namespace

extern "C" int ORVAGroupDBDump(ORVAGROUPDB *pDb)
{
    ORVA_CHECK_ARG(((void *)0) != pDb, -1);
    ORVA_CHECK_ARG(((void *)0) != pDb->pGRPName && ((void *)0) != pDb->pGRPGID && ((void *)0) != pDb->pGRPDesc, -1);
    // Refused before anything is written: the dump would double one line
    // of the name and drop the other.
    if (ORVAGroupDBNamesOnce(pDb) != 1) {
        return -1;
    }
    FILE *rgFp[2] = {nullptr, nullptr};
    OLIBSZHASH *pNames = nullptr;
    OLIBSZHASH *pDescs = nullptr;
    orva::ScopeExit done([&] {
        for (FILE *fp : rgFp) {
            if (fp != nullptr) {
                fclose(fp);
            }
        }
        OLIBCSzHashFree(pNames);
        OLIBCSzHashFree(pDescs);
    });
    for (int i = 0; i < 2; i++) {
        rgFp[i] = OpenTemp(g_rgGroupTempFiles[i]);
        if (rgFp[i] == nullptr) {
            ORVA_LOG("Fail to open file[%s]", g_rgGroupTempFiles[i].szTemp);
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
    }
    pNames = OLIBCSzHashAlloc(5120);
    pDescs = pNames != nullptr ? OLIBCSzHashAlloc(5120) : nullptr;
    if (pDescs == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    GroupDBToHash(pDb->pGRPName, &pNames);
    GroupDBToHash(pDb->pGRPDesc, &pDescs);
    if (WriteGroups(pDb, rgFp[0], rgFp[1], pNames, pDescs) != 0) {
        return -1;
    }
    if (FlushAndSync(rgFp[0]) != 0 || FlushAndSync(rgFp[1]) != 0) {
        return -1;
    }
    if (GROUPIRenameTempFiles() != 0) {
        ORVA_LOG("GROUPIRenameTempFiles() failed!! errno=%d/%m", errno);
        return -1;
    }
    if (GROUPIRemoveTempFiles() != 0) {
        ORVA_LOG("GROUPIRemoveTempFiles() failed!! errno=%d/%m", errno);
        return -1;
    }
    // The open temporary files are now the live ones.
    if (GroupDbConfSyncTimeSet(pDb, rgFp[0], rgFp[1]) != 0) {
        ORVA_LOG("GroupDbConfSyncTimeSet() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
