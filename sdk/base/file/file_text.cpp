#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_internal.h"

namespace orva::file {

uint32_t ReadAll(int fd, Text *pText, size_t cbMax)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return ORVA_ERR_STAT;
    }
    if (S_ISDIR(st.st_mode)) {
        return ORVA_ERR_OPEN;
    }
    // One read for a regular file; files that report no size (proc, pipes)
    // grow the block as they go.
    const bool fRegular = S_ISREG(st.st_mode);
    if (fRegular && static_cast<uint64_t>(st.st_size) > cbMax) {
        errno = EFBIG;
        return ORVA_ERR_READ;
    }
    const bool fSized = fRegular && st.st_size > 0;
    size_t cbAlloc = (fSized ? static_cast<size_t>(st.st_size) : 4096) + 1;
    char *pData = static_cast<char *>(malloc(cbAlloc + 1));
    if (pData == nullptr) {
        return ORVA_ERR_OUT_OF_MEMORY;
    }
    size_t cb = 0;
    for (;;) {
        if (cb == cbAlloc) {
            char *pNew = static_cast<char *>(realloc(pData, cbAlloc * 2 + 1));
            if (pNew == nullptr) {
                free(pData);
                return ORVA_ERR_OUT_OF_MEMORY;
            }
            pData = pNew;
            cbAlloc *= 2;
        }
        const size_t cbAsked = cbAlloc - cb;
        ssize_t cbRead = read(fd, pData + cb, cbAsked);
        if (cbRead < 0) {
            if (errno == EINTR) {
                continue;
            }
            free(pData);
            return ORVA_ERR_READ;
        }
        if (cbRead == 0) {
            break;
        }
        cb += static_cast<size_t>(cbRead);
        if (cb > cbMax) {
            free(pData);
            errno = EFBIG;
            return ORVA_ERR_READ;
        }
        // A file that tells its size gives less than asked only at its end:
        // the read that would answer 0 is spared (a lookup is mostly system
        // calls). One of the kernel's that tells none (proc) gives a record
        // or a page at a time.
        if (fSized && static_cast<size_t>(cbRead) < cbAsked) {
            break;
        }
    }
    pData[cb] = '\0';
    free(pText->pData);
    pText->pData = pData;
    pText->cb = cb;
    return 0;
}

uint32_t ReadFile(const char *szFile, Text *pText, int *pErrno)
{
    int fd = -1;
    int err = 0;
    if (uint32_t code = OpenRegular(szFile, true, &fd, &err)) {
        if (pErrno != nullptr) {
            *pErrno = err;
        }
        return code;
    }
    uint32_t code = ReadAll(fd, pText);
    close(fd);
    return code;
}

}  // namespace orva::file
