#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "user_files_internal.h"

namespace {

enum { kPasswd, kShadow, kOrvaUser, kSmb, kAppPriv, kFileCount };

// Writing order; the files holding password hashes.
const struct {
    const char *szPath;
    bool fSecret;
} kFiles[kFileCount] = {
    {USER_PASSWD_PATH, false},    {USER_SHADOW_PATH, true}, {USER_ORVAUSER_PATH, false},
    {USER_SMBPASSWD_PATH, true},  {USER_APPPRIV_PATH, false},
};
// Renaming order.
const int kRenameOrder[kFileCount] = {kAppPriv, kSmb, kShadow, kPasswd, kOrvaUser};

const char kOrvaUserComment[] = "# record user misc, format \"user_name:user_privilege:user_mail\"\n";

struct DumpFile {
    OLIBFILEREWRITE rw;
    bool fBegun;   // the rewrite is not ended yet
    FILE *fpMem;   // the content, made in memory and written out whole
    char *pMem;
    size_t cbMem;
};

bool Begin(DumpFile *pFile, int i)
{
    if (OLIBCFileRewriteBegin(&pFile->rw, kFiles[i].szPath, nullptr) != 0) {
        ORVA_LOG("fail to open file[%s]", kFiles[i].szPath);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return false;
    }
    pFile->fBegun = true;
    // Password hashes are never for others; a new file of them is the
    // owner's alone.
    if (kFiles[i].fSecret) {
        pFile->rw.mode = pFile->rw.fNew ? 0600 : (pFile->rw.mode & ~static_cast<mode_t>(S_IRWXO));
    }
    pFile->fpMem = open_memstream(&pFile->pMem, &pFile->cbMem);
    if (pFile->fpMem == nullptr) {
        ORVA_LOG("fail to open file[%s]", kFiles[i].szPath);
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

// The text of a stored line (up to its NUL) and a line end.
void PutLine(FILE *fp, const void *pValue, size_t cbValue)
{
    fwrite(pValue, 1, strnlen(static_cast<const char *>(pValue), cbValue), fp);
    fputc('\n', fp);
}

// One stored line of the user into fp: 1 written, 0 absent, -1 failed.
int CopyLine(OLIBBDB *pDb, const char *szKey, FILE *fp, void **ppValue, size_t *pcbValue)
{
    if (OLIBCBdbGet(pDb, szKey, strlen(szKey) + 1, ppValue, pcbValue) != 0) {
        return OLIBCErrGet() == ORVA_ERR_NOT_FOUND ? 0 : -1;
    }
    PutLine(fp, *ppValue, *pcbValue);
    return 1;
}

// The lines of every local user, in the order of the uid file.
bool WriteUsers(ORVAUSERDB *pDb, DumpFile *rgFiles)
{
    if (OLIBCBdbCursorSetType(pDb->pPWDUID, OLIB_BDB_CURSOR_FIRST) != 0) {
        ORVA_LOG("OLIBCBdbCursorSetType() failed, orvaerr=0x%04X", OLIBCErrGet());
        return false;
    }
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    void *pLine = nullptr;
    size_t cbLine = 0;
    bool fOk = false;
    for (;;) {
        if (OLIBCBdbCursorGet(pDb->pPWDUID, 1, &pKey, &cbKey, &pValue, &cbValue) != 0) {
            if (OLIBCErrGet() == ORVA_ERR_DB_END) {
                fOk = true;
            } else {
                // A walk cut short would drop every user after it.
                ORVA_LOG("OLIBCBdbCursorGet() failed! orvaerr=0x%04X", OLIBCErrGet());
            }
            break;
        }
        char *szKey = UserIValueText(pValue, cbValue);  // the upper-cased name
        if (szKey == nullptr) {
            break;
        }
        const struct {
            OLIBBDB *pDb;
            int file;
            const char *szWhat;  // null: a missing line is not logged
        } rgLines[] = {
            {pDb->pPWDName, kPasswd, "pUserDb->pPWDName"},
            {pDb->pPWDShadow, kShadow, "pUserDb->pPWDShadow"},
            {pDb->pPWDOrvaser, kOrvaUser, nullptr},
            {pDb->pPWDSMB, kSmb, nullptr},
        };
        int copied = 0;
        if (UserINameKind(szKey) == ORVA_ACCOUNT_KIND_LOCAL) {
            for (const auto &line : rgLines) {
                copied = CopyLine(line.pDb, szKey, rgFiles[line.file].fpMem, &pLine, &cbLine);
                if (copied < 0 || (copied == 0 && line.szWhat != nullptr)) {
                    ORVA_LOG("OLIBCBdbGet(%s) [%s] failed. orvaerr=0x%04X",
                             line.szWhat != nullptr ? line.szWhat : "", szKey, OLIBCErrGet());
                }
                // A uid record is a passwd line: one left without its
                // name's line (the other line of a name on two renamed or
                // deleted) would drop it.
                if (copied == 0 && line.file == kPasswd) {
                    copied = -1;  // 0x2000 recorded by the read
                }
                // A line that cannot be read (not one that is absent) would
                // drop the user from its file.
                if (copied < 0) {
                    break;
                }
            }
        }
        free(szKey);
        if (copied < 0) {
            break;
        }
    }
    OLIBCBdbCursorSetType(pDb->pPWDUID, OLIB_BDB_CURSOR_NEXT);
    OLIBCBdbFree(pKey);
    OLIBCBdbFree(pValue);
    if (pLine != nullptr) {
        explicit_bzero(pLine, cbLine);
    }
    OLIBCBdbFree(pLine);
    return fOk;
}

// Writes the content to the temporary file, then owner, group, mode, flush,
// sync and close: everything but the rename.
bool WriteOut(DumpFile *pFile)
{
    FILE *fpMem = pFile->fpMem;
    pFile->fpMem = nullptr;
    const bool fMemBad = ferror(fpMem) != 0;
    if (fclose(fpMem) != 0 || fMemBad) {
        ORVA_LOG("fail to make the content of [%s]", pFile->rw.szFile);
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return false;
    }
    const int fd = fileno(pFile->rw.fpOut);
    size_t off = 0;
    bool fOk = true;
    while (fOk && off < pFile->cbMem) {
        const ssize_t cb = write(fd, pFile->pMem + off, pFile->cbMem - off);
        if (cb > 0) {
            off += static_cast<size_t>(cb);
        } else if (cb == 0 || errno != EINTR) {
            if (cb == 0) {
                errno = EIO;  // no progress and no reason given
            }
            fOk = false;
        }
    }
    if (!fOk || fflush(pFile->rw.fpOut) != 0) {
        const int err = errno;
        ORVA_LOG("fflush failed!! errno=%d/%m", err);
        ORVA_ERR_SET(err == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE);
        return false;
    }
    if (OLIBCFileRewritePrepare(&pFile->rw) != 0) {
        pFile->fBegun = false;  // ended by the failure
        ORVA_LOG("fsync() failed!! errno=%d/%m", errno);
        return false;
    }
    return true;
}

bool WriteAll(ORVAUSERDB *pDb, DumpFile *rgFiles)
{
    for (int i = 0; i < kFileCount; i++) {
        if (!Begin(&rgFiles[i], i)) {
            return false;
        }
    }
    int32_t uidCurrent = 0;
    if (OLIBCBdbNumberGet(pDb->pPWDUID, USER_KEY_CURRENT_UID, USER_KEY_CURRENT_UID_LEN, &uidCurrent) != 0) {
        ORVA_LOG("OLIBCBdbGet() failed, orvaerr=0x%04X", OLIBCErrGet());
        return false;
    }
    fprintf(rgFiles[kOrvaUser].fpMem, "#$%s$%d$\n", USER_UID_INDEX_NAME, uidCurrent);
    fputs(kOrvaUserComment, rgFiles[kOrvaUser].fpMem);
    if (!WriteUsers(pDb, rgFiles) || UserDBAppPrivDump(pDb->pAppPrivilege, rgFiles[kAppPriv].fpMem) != 0) {
        return false;
    }
    for (int i = 0; i < kFileCount; i++) {
        if (!WriteOut(&rgFiles[i])) {
            return false;
        }
    }
    return true;
}

bool RenameAll(DumpFile *rgFiles)
{
    for (int i : kRenameOrder) {
        DumpFile *pFile = &rgFiles[i];
        char szTmp[sizeof(pFile->rw.szTmp)];
        memcpy(szTmp, pFile->rw.szTmp, sizeof(szTmp));
        pFile->fBegun = false;  // the commit ends it either way
        if (OLIBCFileRewriteCommit(&pFile->rw) != 0) {
            syslog(LOG_WARNING, "%s:%d rename %s file failed!", ORVA_SRC, __LINE__, szTmp);
            return false;
        }
    }
    return true;
}

// Drops what is left of a file: its content and its temporary file.
void End(DumpFile *pFile, int *pRet)
{
    if (pFile->fpMem != nullptr) {
        fclose(pFile->fpMem);
        pFile->fpMem = nullptr;
    }
    if (pFile->pMem != nullptr) {
        explicit_bzero(pFile->pMem, pFile->cbMem);  // password hashes
    }
    free(pFile->pMem);
    pFile->pMem = nullptr;
    if (!pFile->fBegun) {
        return;
    }
    pFile->fBegun = false;
    if (pFile->rw.szTmp[0] != '\0' && unlink(pFile->rw.szTmp) != 0 && errno != ENOENT) {
        syslog(LOG_WARNING, "%s:%d remove %s file failed!", ORVA_SRC, __LINE__, pFile->rw.szTmp);
        if (*pRet == 0) {
            ORVA_ERR_SET(ORVA_ERR_TMP_REMOVE);
        }
        *pRet = -1;
    }
    pFile->rw.szTmp[0] = '\0';
    OLIBCFileRewriteAbort(&pFile->rw);
}

}  // namespace

extern "C" int ORVAUserDBDump(ORVAUSERDB *pDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    for (const UserDBFile &file : g_rgUserDBFiles) {
        ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->*file.pSlot, -1);
    }
    // Refused before anything is written: the dump would double one line of
    // the name and drop the other.
    if (ORVAUserDBNamesOnce(pDb) != 1) {
        return -1;
    }
    DumpFile rgFiles[kFileCount] = {};
    int ret = WriteAll(pDb, rgFiles) ? 0 : -1;
    if (ret == 0 && !RenameAll(rgFiles)) {
        // Some files may be new, others old: the database is rebuilt from
        // whatever they hold, never trusted over them.
        ret = -1;
        UserIDBRemoveLive();
    }
    for (DumpFile &file : rgFiles) {
        End(&file, &ret);
    }
    if (ret == 0 && UserDbConfSyncTimeSet(pDb) != 0) {
        ORVA_LOG("UserDbConfSyncTimeSet() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return ret;
}
