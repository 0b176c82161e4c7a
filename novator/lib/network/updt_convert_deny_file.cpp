#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "network_internal.h"
#include "novator/updt.h"
#include "orva/autoblock.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"
#include "orva/ownfile.h"

namespace {

const size_t kOldRec = 8;

// Far above any real list (two million old records); a list at a name
// others may write ("/tmp") is read whole, so its size is bounded.
const size_t kcbMaxList = 16u << 20;

// Whole 44-byte records whose address fields hold address text and then
// only NULs: a list already in the new form (an empty one too), which read
// as 8-byte records would be garbage.
bool IsNewForm(const std::string &data)
{
    if (data.size() % AUTOBLOCK_DENY_REC_SIZE != 0) {
        return false;
    }
    for (size_t off = 0; off < data.size(); off += AUTOBLOCK_DENY_REC_SIZE) {
        const char *pField = data.data() + off + 4;
        size_t i = 0;
        while (i < 40 && pField[i] != '\0') {
            if (strchr("0123456789abcdefABCDEF.:", pField[i]) == nullptr) {
                return false;
            }
            ++i;
        }
        for (; i < 40; ++i) {
            if (pField[i] != '\0') {
                return false;
            }
        }
    }
    return true;
}

// At most kcbMaxList bytes; EFBIG for a longer file.
bool ReadAll(int fd, std::string *pData)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (pData->size() + static_cast<size_t>(n) > kcbMaxList) {
            errno = EFBIG;
            return false;
        }
        pData->append(buf, static_cast<size_t>(n));
    }
}

// Whether someone other than root may make or swap entries in the folder
// of szPath ("/tmp"): a fixed name there may have been put first by him.
bool OthersMayPlant(const char *szPath)
{
    const char *pchSlash = strrchr(szPath, '/');
    const std::string dir = pchSlash == nullptr ? "." : pchSlash == szPath ? "/" : std::string(szPath, pchSlash);
    struct stat st;
    return stat(dir.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The list to read: at a name others may plant, only root's own regular
// file with a single name; in a folder of root's alone ("/etc") any
// regular file, whoever owns it (the service may run as its own account).
// Never through a link, never waiting on a FIFO.
int OpenChecked(const char *szPath)
{
    if (OthersMayPlant(szPath)) {
        return OLIBCFileOwnOpen(szPath, O_RDONLY | O_NONBLOCK, 0);
    }
    const int fd = open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    const bool fStat = fstat(fd, &st) == 0;
    if (fStat && S_ISREG(st.st_mode)) {
        return fd;
    }
    const int err = fStat ? EINVAL : errno;
    close(fd);
    errno = err;
    return -1;
}

bool SameFile(int fdA, int fdB)
{
    struct stat stA, stB;
    return fstat(fdA, &stA) == 0 && fstat(fdB, &stB) == 0 && stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

// The new records straight into the rewrite, one old record at a time.
bool WriteConverted(const std::string &data, FILE *fpOut)
{
    for (size_t off = 0; off + kOldRec <= data.size(); off += kOldRec) {
        AUTOBLOCK_DENY_REC rec;
        memset(&rec, 0, sizeof(rec));
        memcpy(&rec.uTimeBE, data.data() + off, 4);
        struct in_addr addr;
        memcpy(&addr, data.data() + off + 4, 4);
        inet_ntop(AF_INET, &addr, rec.szIp, sizeof(rec.szIp));
        if (fwrite(&rec, 1, sizeof(rec), fpOut) != sizeof(rec)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Turns a deny list of IPv4-only records into records of address text. The
// list's own lock is held from the read to the rename, as the auto-block
// service holds it, so that an address blocked meanwhile is not lost. One
// list lies in "/tmp": only root's own regular file with a single name is
// read there (see OpenChecked), and the lock is asked for without blocking,
// so that a lock someone else holds on it costs the service's time-out, not
// the boot. 0 when converted or nothing to convert (missing, empty or
// already new), -1 when the list was refused, could not be read or the new
// one not put in place.
extern "C" int UPDTConvertDenyFile(const char *szPath)
{
    const int fdOwn = OpenChecked(szPath);
    if (fdOwn < 0) {
        if (errno == ENOENT) {
            ORVA_LOG("file does not exists [%s], errno=[%d/%m]", szPath, errno);
            return 0;
        }
        ORVA_LOG("Fail to open [%s], errno=[%d/%m]", szPath, errno);
        return -1;
    }
    const int fd = ORVAAutoBlockFileOpen(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, LOCK_EX | LOCK_NB);
    if (fd < 0 || !SameFile(fd, fdOwn)) {
        // Replaced since it was checked: what stands there now is not read.
        if (fd >= 0) {
            errno = EAGAIN;
        }
        ORVA_LOG("Fail to open [%s], errno=[%d/%m]", szPath, errno);
        ORVAAutoBlockFileClose(fd);
        close(fdOwn);
        return -1;
    }
    int ret = 0;
    std::string data;
    if (!ReadAll(fd, &data)) {
        ORVA_LOG("Fail to read [%s], errno=[%d/%m]", szPath, errno);
        close(fdOwn);
        ret = -1;
    } else if (IsNewForm(data)) {
        close(fdOwn);
    } else {
        // The checked file itself gives the new one its owner and mode.
        FILE *fpIn = fdopen(fdOwn, "r");
        OLIBFILEREWRITE rw;
        if (fpIn == nullptr) {
            ORVA_LOG("Fail to open [%s], errno=[%d/%m]", szPath, errno);
            close(fdOwn);
            ret = -1;
        } else if (OLIBCFileRewriteBegin(&rw, szPath, fpIn) != 0) {
            ORVA_LOG("Fail to open [%s], errno=[%d/%m]", szPath, errno);
            ret = -1;
        } else if (!WriteConverted(data, rw.fpOut)) {
            ORVA_LOG("Fail to write [%s], errno=[%d/%m]", szPath, errno);
            OLIBCFileRewriteAbort(&rw);
            ret = -1;
        } else if (OLIBCFileRewriteCommit(&rw) != 0) {
            ORVA_LOG("Fail to rename file to [%s], orvaerr=[0x%04X]", szPath, OLIBCErrGet());
            ret = -1;
        }
    }
    ORVAAutoBlockFileClose(fd);
    return ret;
}
