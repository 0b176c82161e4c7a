#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "autoblock_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

constexpr size_t kIpMaxInput = 45;

// The list always exists, so that there is a file to lock. Root's 0644: a
// list others may write would let any local account add or clear blocks.
bool EnsureList()
{
    int fd = open(ORVA_AUTOBLOCK_LIST, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) {
            return true;
        }
        ORVA_LOG("Fail to open [%s], errno=[%d/%m]", ORVA_AUTOBLOCK_LIST, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return false;
    }
    // The mode whatever the caller's umask.
    bool fOk = fchmod(fd, 0644) == 0;
    if (!fOk) {
        ORVA_LOG("Fail to open [%s], errno=[%d/%m]", ORVA_AUTOBLOCK_LIST, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
    }
    close(fd);
    return fOk;
}

// The rewrite of the list open and locked on fdList, with the event record
// of a new block. 0, or -1 with the list unchanged; *pfNotify when the
// address was not listed before.
int AddLocked(int fdList, const char *szIp, const AUTOBLOCK_DENY_REC *pRec, uint32_t tNow, const char *szTime,
              ORVAAUTOBLOCKCONF *pConf, bool *pfNotify)
{
    struct stat st;
    if (fstat(fdList, &st) != 0) {
        ORVA_LOG("Fail to stat [%s], errno=[%d/%m]", ORVA_AUTOBLOCK_LIST, errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    if (st.st_size > INT32_MAX) {
        errno = EFBIG;
        ORVA_LOG("Fail to stat [%s], errno=[%d/%m]", ORVA_AUTOBLOCK_LIST, errno);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    const bool fNew = st.st_size == 0;

    if (ORVAAutoBlockConfGet(pConf) != 0) {
        ORVA_LOG("Fail to get original auto block configuration from /etc/orvainfo.conf, orvaerr=[0x%04X]",
                 OLIBCErrGet());
        return -1;
    }

    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_AUTOBLOCK_LIST, nullptr) != 0) {
        ORVA_LOG("Fail to open [%s], errno=[%d/%m]", ORVA_AUTOBLOCK_LIST, errno);
        return -1;
    }
    orva::ScopeExit abort([&] { OLIBCFileRewriteAbort(&rw); });
    // A list left writable by others (older releases made it 0666) loses
    // those bits here.
    rw.mode &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    const int fdOut = fileno(rw.fpOut);

    int fNotListed = 1;
    if (!fNew) {
        AUTOBLOCK_MMAP_CTX ctx = {};
        ctx.prot = PROT_READ;
        ctx.flags = MAP_SHARED;
        ctx.mode = AUTOBLOCK_PASS_COPY;
        ctx.lockOp = LOCK_EX | LOCK_NB;
        ctx.openFlags = O_RDONLY;
        ctx.cbFile = static_cast<int32_t>(st.st_size);
        ctx.cbStart = 0;
        ctx.tNow = tNow;
        ctx.tExpire = static_cast<uint32_t>(pConf->nExpiredDay) * 86400u;
        ctx.szPath = ORVA_AUTOBLOCK_LIST;
        fNotListed = orva::autoblock::Walk(fdList, &ctx, fdOut, const_cast<char *>(pRec->szIp));
        if (fNotListed < 0) {
            ORVA_LOG("AutoBlockIMmapProcess() failed, orvaerr=[0x%04X]", OLIBCErrGet());
            return -1;
        }
    }
    for (size_t done = 0; done < sizeof(*pRec);) {
        ssize_t n = write(fdOut, reinterpret_cast<const char *>(pRec) + done, sizeof(*pRec) - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ORVA_LOG("Fail to write [%s], errno=[%d/%m]", rw.szTmp, errno);
            ORVA_ERR_SET(errno == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    // The record of a new block comes before the list that holds it: once
    // the address is listed, a later addition finds it and records nothing,
    // so a record lost after the rename would stay lost. A record that
    // cannot be written fails the addition, which can then be made again.
    *pfNotify = fNew || fNotListed == 1;
    if (*pfNotify && orva::autoblock::RecordBlock(szIp, szTime) != 0) {
        ORVA_LOG("Fail to record the block of [%s], orvaerr=[0x%04X]", szIp, OLIBCErrGet());
        return -1;
    }
    abort.Release();
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("Fail to rename [%s], orvaerr=[0x%04X]", ORVA_AUTOBLOCK_LIST, OLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVAAutoBlockIPAdd(const char *szIp)
{
    const uint32_t tNow = static_cast<uint32_t>(time(nullptr));
    // An empty address would be written as a cleared record and still be
    // reported as blocked.
    ORVA_CHECK_ARG_QUIET(szIp != nullptr && szIp[0] != '\0' && strlen(szIp) <= kIpMaxInput, -1);
    if (!EnsureList()) {
        return -1;
    }
    AUTOBLOCK_DENY_REC rec;
    memset(&rec, 0, sizeof(rec));
    AutoBlockRecTimeSet(&rec, tNow);
    memcpy(rec.szIp, szIp, strnlen(szIp, AUTOBLOCK_IP_MAX));

    // Held from the read to the rename: parallel additions would otherwise
    // each copy the same old list and all but one lose their record.
    int fdList = ORVAAutoBlockFileOpen(ORVA_AUTOBLOCK_LIST, O_RDONLY, LOCK_EX | LOCK_NB);
    if (fdList < 0) {
        return -1;
    }
    char szTime[64];
    orva::autoblock::TimeText(tNow, szTime);
    ORVAAUTOBLOCKCONF conf;
    bool fNotify = false;
    int ret = AddLocked(fdList, szIp, &rec, tNow, szTime, &conf, &fNotify);
    // Others may work on the new list before the notice, which may take a
    // while; a failed addition sends none.
    ORVAAutoBlockFileClose(fdList);
    if (ret == 0 && fNotify) {
        orva::autoblock::SendNotify(szIp, szTime, &conf);
    }
    return ret;
}
