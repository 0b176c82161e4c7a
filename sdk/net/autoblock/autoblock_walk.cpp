#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "autoblock_internal.h"
#include "orva/errcheck.h"

namespace orva::autoblock {

namespace {

constexpr int kRec = AUTOBLOCK_DENY_REC_SIZE;

// The copying passes write through this buffer: a list of many records would
// otherwise cost a system call per record. Records that lie back to back in
// the window are kept as one run and moved at once; Settle must run before
// the window is read over or unmapped.
class Out {
public:
    explicit Out(int fd) : m_fd(fd) {}
    bool Put(const AUTOBLOCK_DENY_REC *pRec)
    {
        if (m_pRun != nullptr && m_pRun + m_nRun == pRec) {
            m_nRun++;
            return true;
        }
        if (!Settle()) {
            return false;
        }
        m_pRun = pRec;
        m_nRun = 1;
        return true;
    }
    bool Settle()
    {
        const char *p = reinterpret_cast<const char *>(m_pRun);
        const size_t cb = m_nRun * kRec;
        m_pRun = nullptr;
        m_nRun = 0;
        if (cb == 0) {
            return true;
        }
        if (m_cb + cb > sizeof(m_buf) && !Flush()) {
            return false;
        }
        if (cb >= sizeof(m_buf)) {
            return WriteAll(p, cb);
        }
        memcpy(m_buf + m_cb, p, cb);
        m_cb += cb;
        return true;
    }
    bool Flush()
    {
        if (m_pRun != nullptr && !Settle()) {
            return false;
        }
        const size_t cb = m_cb;
        m_cb = 0;
        return WriteAll(m_buf, cb);
    }

private:
    bool WriteAll(const char *p, size_t cb)
    {
        size_t done = 0;
        while (done < cb) {
            ssize_t n = write(m_fd, p + done, cb - done);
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
        return true;
    }

    int m_fd;
    const AUTOBLOCK_DENY_REC *m_pRun = nullptr;
    size_t m_nRun = 0;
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

// A read-only shared mapping shows the records as a read does: such passes
// read each window into one buffer per thread instead, since mapping and
// unmapping a window costs many times the read on a busy list (every failed
// login searches it). Passes that may write through the mapping map it.
bool ByRead(const AUTOBLOCK_MMAP_CTX *pCtx)
{
    const int acc = pCtx->openFlags & O_ACCMODE;
    return pCtx->prot == PROT_READ && pCtx->flags == MAP_SHARED && (acc == O_RDONLY || acc == O_RDWR);
}

// The records of the window at off, cbWant bytes at most: the count read,
// fewer when the list ends sooner, or -1.
ssize_t ReadWindow(int fd, char *pBuf, size_t cbWant, off_t off)
{
    size_t cb = 0;
    while (cb < cbWant) {
        ssize_t n = pread(fd, pBuf + cb, cbWant - cb, off + static_cast<off_t>(cb));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        cb += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(cb / kRec);
}

// The window buffer of one walk: the thread's own, kept from walk to walk,
// or a buffer of its own for a walk started from a record function while
// the thread's is in use.
class WindowBuffer {
public:
    WindowBuffer()
    {
        thread_local std::vector<char> t_buf;
        thread_local bool t_fBusy = false;
        std::vector<char> &buf = t_fBusy ? m_own : t_buf;
        if (!t_fBusy) {
            t_fBusy = true;
            m_pfBusy = &t_fBusy;
        }
        if (buf.empty()) {
            buf.resize(AUTOBLOCK_WINDOW);
        }
        m_p = buf.data();
    }
    ~WindowBuffer()
    {
        if (m_pfBusy != nullptr) {
            *m_pfBusy = false;
        }
    }
    WindowBuffer(const WindowBuffer &) = delete;
    WindowBuffer &operator=(const WindowBuffer &) = delete;
    char *Data() const { return m_p; }

private:
    std::vector<char> m_own;
    bool *m_pfBusy = nullptr;
    char *m_p = nullptr;
};

// SameIpLen behind a test of the field's first 8 bytes, which turns away
// nearly every other record without a call (a search looks at them all).
class IpMatch {
public:
    IpMatch(const char *szIp, size_t cbIp) : m_szIp(szIp), m_cbIp(cbIp)
    {
        char head[8] = {};
        const size_t cbHead = std::min<size_t>(cbIp + 1, sizeof(head));
        memcpy(head, szIp, std::min(cbHead, cbIp));
        memcpy(&m_head, head, sizeof(m_head));
        char mask[8] = {};
        memset(mask, 0xFF, cbHead);
        memcpy(&m_mask, mask, sizeof(m_mask));
    }
    bool operator()(const AUTOBLOCK_DENY_REC *pRec) const
    {
        uint64_t field;
        memcpy(&field, pRec->szIp, sizeof(field));
        return (field & m_mask) == m_head && SameIpLen(pRec, m_szIp, m_cbIp);
    }

private:
    const char *m_szIp;
    size_t m_cbIp;
    uint64_t m_head = 0;
    uint64_t m_mask = 0;
};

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
    const bool fOneIp = mode != AUTOBLOCK_PASS_CALLBACK && mode != AUTOBLOCK_PASS_COPY_ALL;
    const IpMatch sameIp(fOneIp ? static_cast<const char *>(pArg) : "", fOneIp ? strlen(static_cast<const char *>(pArg)) : 0);
    const bool fRead = ByRead(pCtx);
    std::optional<WindowBuffer> window;
    if (fRead) {
        window.emplace();
    }
    char *pBuf = fRead ? window->Data() : nullptr;
    Out out(fdOut);
    bool fStopped = false;
    bool fEnded = false;
    bool fSeen = false;

    for (off_t off = 0; off <= cbWalk && !fStopped && !fEnded; off += AUTOBLOCK_WINDOW) {
        const off_t cbWindow = std::min<off_t>(AUTOBLOCK_WINDOW, cbWalk - off);
        const off_t nRec = cbWindow / kRec;
        if (cbWindow == 0) {
            break;
        }
        if (nRec == 0 || off + nRec * kRec <= cbStart) {
            continue;
        }
        void *pMap = nullptr;
        size_t cbMap = 0;
        AUTOBLOCK_DENY_REC *pFirst;
        off_t nHave = nRec;
        if (fRead) {
            // Each window is read afresh under this pass's lock: nothing of
            // an earlier pass or list is taken from the buffer.
            const ssize_t nRead = ReadWindow(fd, pBuf, static_cast<size_t>(nRec * kRec), off);
            if (nRead < 0) {
                ORVA_LOG("pread() failed!! errno=[%d/%m]", errno);
                ORVA_ERR_SET(ORVA_ERR_AUTOBLOCK_MMAP);
                return -1;
            }
            // A list cut short meanwhile ends here, as a mapping would not.
            nHave = nRead;
            fEnded = nHave < nRec;
            pFirst = reinterpret_cast<AUTOBLOCK_DENY_REC *>(pBuf);
        } else {
            // Windows start on page boundaries where pages are 4 KiB;
            // elsewhere the mapping starts at the page below.
            const off_t offMap = off - off % cbPage;
            cbMap = static_cast<size_t>(off - offMap + nRec * kRec);
            // Populated at once: a fault per page costs far more than the read.
            pMap = mmap(nullptr, cbMap, pCtx->prot, pCtx->flags | MAP_POPULATE, fd, offMap);
            if (pMap == MAP_FAILED) {
                ORVA_LOG("mmap() failed!! errno=[%d/%m]", errno);
                ORVA_ERR_SET(ORVA_ERR_AUTOBLOCK_MMAP);
                return -1;
            }
            pFirst = reinterpret_cast<AUTOBLOCK_DENY_REC *>(static_cast<char *>(pMap) + (off - offMap));
        }
        bool fFailed = false;
        for (off_t i = 0; i < nHave; i++) {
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
                if (sameIp(pRec)) {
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
                if (sameIp(pRec)) {
                    memset(pRec, 0, sizeof(*pRec));
                }
                break;
            case AUTOBLOCK_PASS_FIND:
                answer = sameIp(pRec) ? 1 : 0;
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
        if (!fFailed && !out.Settle()) {
            fFailed = true;
        }
        if (pMap != nullptr) {
            munmap(pMap, cbMap);
        }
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
