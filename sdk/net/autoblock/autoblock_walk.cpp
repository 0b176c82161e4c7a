#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "autoblock_internal.h"
#include "orva/errcheck.h"

namespace orva::autoblock {

namespace {

constexpr int kRec = AUTOBLOCK_DENY_REC_SIZE;

// The copying passes write through this buffer: a list of many records would
// otherwise cost a system call per record.
class Out {
public:
    explicit Out(int fd) : m_fd(fd) {}
    bool Put(const AUTOBLOCK_DENY_REC *pRec)
    {
        if (m_cb + kRec > sizeof(m_buf) && !Flush()) {
            return false;
        }
        memcpy(m_buf + m_cb, pRec, kRec);
        m_cb += kRec;
        return true;
    }
    bool Flush()
    {
        size_t done = 0;
        while (done < m_cb) {
            ssize_t n = write(m_fd, m_buf + done, m_cb - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // A lost record would vanish from the list for good.
                ORVA_LOG("Fail to write the list records, errno=[%d/%m]", errno);
                ORVA_ERR_SET(errno == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE);
                return false;
            }
            done += static_cast<size_t>(n);
        }
        m_cb = 0;
        return true;
    }

private:
    int m_fd;
    size_t m_cb = 0;
    char m_buf[kRec * 512];
};

// The field equals the text of cbIp bytes: with its NUL when it fits, else
// all 40 bytes without one.
inline bool SameIpLen(const AUTOBLOCK_DENY_REC *pRec, const char *szIp, size_t cbIp)
{
    constexpr size_t cbField = sizeof(pRec->szIp);
    return cbIp < cbField ? memcmp(pRec->szIp, szIp, cbIp + 1) == 0
                          : cbIp == cbField && memcmp(pRec->szIp, szIp, cbField) == 0;
}

bool InList(const AUTOBLOCK_DENY_REC *pRec, const char *const *rgszIp)
{
    for (; *rgszIp != nullptr; rgszIp++) {
        if (SameIp(pRec, *rgszIp)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool SameIp(const AUTOBLOCK_DENY_REC *pRec, const char *szIp)
{
    return SameIpLen(pRec, szIp, strlen(szIp));
}

bool CheckRequest(const AUTOBLOCK_MMAP_CTX *pCtx, int fdOut, const void *pArg)
{
    if (pCtx == nullptr || pCtx->cbFile <= 0 || pCtx->cbStart < 0 || pCtx->szPath == nullptr ||
        (pCtx->prot & PROT_READ) == 0) {
        return false;
    }
    switch (pCtx->mode) {
    case AUTOBLOCK_PASS_CALLBACK:
        return pCtx->pfnRecord != nullptr;
    case AUTOBLOCK_PASS_COPY:
    case AUTOBLOCK_PASS_COPY_ALL:
        return pArg != nullptr && fdOut >= 0;
    case AUTOBLOCK_PASS_CLEAR:
        // A clear through a mapping that is not written back would report
        // success and change nothing.
        return pArg != nullptr && (pCtx->prot & PROT_WRITE) != 0 && (pCtx->flags & MAP_SHARED) != 0;
    case AUTOBLOCK_PASS_FIND:
        return pArg != nullptr;
    default:
        return false;
    }
}

int Walk(int fd, const AUTOBLOCK_MMAP_CTX *pCtx, int fdOut, void *pArg)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ORVA_LOG("Fail to stat [%s], errno=[%d/%m]", pCtx->szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    // Mapping beyond the end of the file would kill the process (SIGBUS) on
    // the first touch: a size taken before the lock may be stale.
    const off_t cbWalk = std::min<off_t>(pCtx->cbFile, st.st_size);
    const off_t cbStart = pCtx->cbStart;
    const long cbPage = sysconf(_SC_PAGESIZE);
    const int mode = pCtx->mode;
    const size_t cbIp = mode != AUTOBLOCK_PASS_CALLBACK && mode != AUTOBLOCK_PASS_COPY_ALL
                            ? strlen(static_cast<const char *>(pArg))
                            : 0;
    Out out(fdOut);
    bool fStopped = false;
    bool fSeen = false;

    for (off_t off = 0; off <= cbWalk && !fStopped; off += AUTOBLOCK_WINDOW) {
        const off_t cbWindow = std::min<off_t>(AUTOBLOCK_WINDOW, cbWalk - off);
        const off_t nRec = cbWindow / kRec;
        if (cbWindow == 0) {
            break;
        }
        if (nRec == 0 || off + nRec * kRec <= cbStart) {
            continue;
        }
        // Windows start on page boundaries where pages are 4 KiB; elsewhere
        // the mapping starts at the page below.
        const off_t offMap = off - off % cbPage;
        const size_t cbMap = static_cast<size_t>(off - offMap + nRec * kRec);
        // Populated at once: a fault per page costs far more than the read.
        void *pMap = mmap(nullptr, cbMap, pCtx->prot, pCtx->flags | MAP_POPULATE, fd, offMap);
        if (pMap == MAP_FAILED) {
            ORVA_LOG("mmap() failed!! errno=[%d/%m]", errno);
            ORVA_ERR_SET(ORVA_ERR_AUTOBLOCK_MMAP);
            return -1;
        }
        auto *pFirst = reinterpret_cast<AUTOBLOCK_DENY_REC *>(static_cast<char *>(pMap) + (off - offMap));
        bool fFailed = false;
        for (off_t i = 0; i < nRec; i++) {
            if (off + (i + 1) * kRec <= cbStart) {
                continue;
            }
            AUTOBLOCK_DENY_REC *pRec = pFirst + i;
            const uint32_t uTime = AutoBlockRecTimeGet(pRec);
            if (uTime == 0 || pRec->szIp[0] == '\0' ||
                (pCtx->tExpire != 0 && uint64_t{uTime} + pCtx->tExpire <= pCtx->tNow)) {
                continue;
            }
            int answer = 0;
            switch (mode) {
            case AUTOBLOCK_PASS_CALLBACK:
                answer = pCtx->pfnRecord(fdOut, pRec, pArg);
                break;
            case AUTOBLOCK_PASS_COPY:
                if (SameIpLen(pRec, static_cast<const char *>(pArg), cbIp)) {
                    answer = 2;
                } else if (!out.Put(pRec)) {
                    fFailed = true;
                }
                break;
            case AUTOBLOCK_PASS_COPY_ALL:
                if (!InList(pRec, static_cast<const char *const *>(pArg)) && !out.Put(pRec)) {
                    fFailed = true;
                }
                break;
            case AUTOBLOCK_PASS_CLEAR:
                if (SameIpLen(pRec, static_cast<const char *>(pArg), cbIp)) {
                    memset(pRec, 0, sizeof(*pRec));
                }
                break;
            case AUTOBLOCK_PASS_FIND:
                answer = SameIpLen(pRec, static_cast<const char *>(pArg), cbIp) ? 1 : 0;
                break;
            }
            if (fFailed) {
                break;
            }
            if (answer == 1) {
                fStopped = true;
                break;
            }
            if (answer == 2) {
                fSeen = true;
            }
        }
        munmap(pMap, cbMap);
        if (fFailed) {
            return -1;
        }
    }
    if ((mode == AUTOBLOCK_PASS_COPY || mode == AUTOBLOCK_PASS_COPY_ALL) && !out.Flush()) {
        return -1;
    }
    switch (mode) {
    case AUTOBLOCK_PASS_COPY:
        return fSeen ? 0 : 1;
    case AUTOBLOCK_PASS_CALLBACK:
    case AUTOBLOCK_PASS_FIND:
        return fStopped ? 1 : 0;
    default:
        return 0;
    }
}

}  // namespace orva::autoblock
