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
#include <vector>

#include "novator/updt.h"
#include "orva/autoblock.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"

namespace {

const size_t kOldRec = 8;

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
        pData->append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

// Turns a deny list of IPv4-only records into records of address text. The
// list's own lock is held from the read to the rename, as the auto-block
// service holds it, so that an address blocked meanwhile is not lost. 0
// when converted or nothing to convert (missing, empty or already new), -1
// when the list could not be read or the new one not put in place.
extern "C" int UPDTConvertDenyFile(const char *szPath)
{
    struct stat st;
    if (stat(szPath, &st) != 0) {
        if (errno == ENOENT) {
            ORVA_LOG("file does not exists [%s], errno=[%d/%m]", szPath, errno);
            return 0;
        }
        ORVA_LOG("Can't not stat file [%s], errno=[%d/%m]", szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    const int fd = ORVAAutoBlockFileOpen(szPath, O_RDONLY | O_CLOEXEC, LOCK_EX);
    if (fd < 0) {
        ORVA_LOG("Fail to open [%s], errno=[%d/%m]", szPath, errno);
        return -1;
    }
    int ret = 0;
    std::string data;
    if (!ReadAll(fd, &data)) {
        ORVA_LOG("Fail to read [%s], errno=[%d/%m]", szPath, errno);
        ret = -1;
    } else if (!IsNewForm(data)) {
        const size_t n = data.size() / kOldRec;
        std::vector<AUTOBLOCK_DENY_REC> recs(n);
        memset(recs.data(), 0, n * sizeof(AUTOBLOCK_DENY_REC));
        for (size_t i = 0; i < n; ++i) {
            const char *pOld = data.data() + i * kOldRec;
            memcpy(&recs[i].uTimeBE, pOld, 4);
            struct in_addr addr;
            memcpy(&addr, pOld + 4, 4);
            inet_ntop(AF_INET, &addr, recs[i].szIp, sizeof(recs[i].szIp));
        }
        OLIBFILEREWRITE rw;
        const size_t cb = n * sizeof(AUTOBLOCK_DENY_REC);
        if (OLIBCFileRewriteBegin(&rw, szPath, nullptr) != 0) {
            ORVA_LOG("Fail to open [%s], errno=[%d/%m]", szPath, errno);
            ret = -1;
        } else if (cb != 0 && fwrite(recs.data(), 1, cb, rw.fpOut) != cb) {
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
