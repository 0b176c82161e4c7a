/*
 * Writes the share database out as smb.conf. A cursor walk hands the sections to their dump
 * helpers, which write to the output stream of a file rewrite. The rewrite is committed only once
 * the walk has reached the end and the stream is flushed; a failure in between aborts it. The new
 * file's time is then stored in the database through a duplicated descriptor.
 */
#include <initializer_list>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "share_internal.h"

namespace {

// The stored key counts its NUL: "#HOME" has 5 characters and matches only when cbKey is 6.
// Comparing the lengths first also keeps memcmp inside the key.
bool IsReservedKey(const char *pKey, size_t cbKey)
{
    for (const char *sz : {"#GLOBAL", "#HOME", "#PRINTERS"}) {
        if (cbKey == strlen(sz) + 1 && memcmp(pKey, sz, cbKey) == 0) {
            return true;
        }
    }
    return false;
}

/* Writes every section in key order: "#" sorts before every name, so the
 * reserved sections come first. 0 when the walk reached the end. */
int DumpAll(OLIBBDB *pDb, FILE *fp)
{
    if (OLIBCBdbCursorSetType(pDb, OLIB_BDB_CURSOR_FIRST) != 0) {
        ORVA_LOG("OLIBCBdbCursorSetType() failed, orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    orva::ScopeExit freeBufs([&] {
        OLIBCBdbFree(pKey);
        OLIBCBdbFree(pValue);
    });
    while (OLIBCBdbCursorGet(pDb, 0, &pKey, &cbKey, &pValue, &cbValue) == 0) {
        // Set right after each read, ahead of the continue statements, so that a skipped record
        // does not leave the cursor where it was.
        if (OLIBCBdbCursorSetType(pDb, OLIB_BDB_CURSOR_NEXT) != 0) {
            ORVA_LOG("OLIBCBdbCursorSetType() failed, orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
        const char *szKey = static_cast<const char *>(pKey);
        if (pKey == nullptr || cbKey == 0) {
            syslog(LOG_WARNING, "%s:%d OLIBCBdbCursorGet() get a NULL key!", ORVA_SRC, __LINE__);
            continue;
        }
        // The marks are stored without a NUL; every section key has one.
        if (szKey[0] != '#' && (szKey[cbKey - 1] != '\0' || cbValue > INT32_MAX)) {
            ORVA_LOG("GeneralSectionDump() failed!! key=%.*s, orvaerr=0x%04X", static_cast<int>(cbKey), szKey,
                     ORVA_ERR_READ);
            ORVA_ERR_SET(ORVA_ERR_READ);
            return -1;
        }
        if (szKey[0] == '#') {
            // A mark is skipped without an error. A match covers the NUL as well, so the %s in the
            // log below ends inside the key.
            if (!IsReservedKey(szKey, cbKey) || cbValue > INT32_MAX) {
                continue;
            }
            if (ReservedSectionDump(fp, pValue, static_cast<int>(cbValue)) != 0) {
                ORVA_LOG("ReservedSectionDump() failed! key=%s, orvaerr=0x%04X", szKey, OLIBCErrGet());
                return -1;
            }
        } else if (GeneralSectionDump(fp, pValue, static_cast<int>(cbValue)) != 0) {
            ORVA_LOG("GeneralSectionDump() failed!! key=%s, orvaerr=0x%04X", szKey, OLIBCErrGet());
            return -1;
        }
    }
    // The loop stops on any failed read; only ORVA_ERR_DB_END tells a full walk from a broken one.
    return OLIBCErrGet() == ORVA_ERR_DB_END ? 0 : -1;
}

}  // namespace

extern "C" int ORVAShareDBDump(ORVASHAREDB *pShareDb)
{
    ORVA_CHECK_ARG_QUIET(pShareDb != nullptr && pShareDb->pDb != nullptr, -1);
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_SMB_CONF, nullptr) != 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    // Only a complete walk and flush replace smb.conf.
    if (DumpAll(pShareDb->pDb, rw.fpOut) != 0) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (fflush(rw.fpOut) != 0) {
        // Kept at once, since the log and the abort may change errno before it is mapped to an
        // error code.
        const int err = errno;
        ORVA_LOG("fflush failed!! errno=%d/%m", err);
        OLIBCFileRewriteAbort(&rw);
        ORVA_ERR_SET(err == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE);
        return -1;
    }
    // The written file's own time, read after the rename through a second
    // descriptor of it: the flush above was its last write.
    const int fdCopy = fcntl(fileno(rw.fpOut), F_DUPFD_CLOEXEC, 0);
    if (fdCopy < 0) {
        ORVA_LOG("stat() [%s] failed, errno=%d/%m", ORVA_SMB_CONF, errno);
        OLIBCFileRewriteAbort(&rw);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    orva::ScopeExit closeCopy([&] { close(fdCopy); });
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        return -1;
    }
    int ret = 0;
    // smb.conf is already replaced here, so a failure is reported but the new file stays.
    if (ShareDbConfSyncTimeSet(pShareDb->pDb, fdCopy) != 0) {
        ORVA_LOG("ShareDbConfSyncTimeSet() failed! orvaerr=0x%04X", OLIBCErrGet());
        ret = -1;
    }
    return ret;
}
