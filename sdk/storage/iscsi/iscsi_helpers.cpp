/*
 * Small helpers shared by the module: taking a file's lock, checking text before it is written,
 * parsing values read back, narrowing file permissions and handling the circular lists that link
 * the nodes.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"
#include "orva/space.h"

namespace orva::iscsi {

int Lock(const ConfFile &file)
{
    int semid = ORVASpaceLock(file.lockType, 10);
    if (semid < 0) {
        const char *szErrFile = OLIBCErrGetFile();
        ORVA_LOG("failed to lock iscsi %s, orvaerr=[0x%04X %s:%d]", file.szLockWhat, OLIBCErrGet(),
                 szErrFile != nullptr ? szErrFile : "", OLIBCErrGetLine());
    }
    return semid;
}

bool ValueReadsBack(const char *szValue)
{
    // The settings reader trims blanks, tabs and line ends off both ends and
    // then one pair of enclosing double quotes; a line break would start a
    // line (a key or a whole section) of its own.
    if (strpbrk(szValue, "\r\n") != nullptr) {
        return false;
    }
    size_t cch = strlen(szValue);
    if (cch == 0) {
        return true;
    }
    auto isEdge = [](char c) { return c == ' ' || c == '\t'; };
    if (isEdge(szValue[0]) || isEdge(szValue[cch - 1])) {
        return false;
    }
    // A lone quote is one character and forms no pair, so it is accepted; "" written as two quotes
    // is refused.
    return !(cch >= 2 && szValue[0] == '"' && szValue[cch - 1] == '"');
}

bool FieldOk(const char *szField, size_t cbField)
{
    // The terminator is looked for first, because the second test uses string functions that would
    // run past an unterminated field.
    return memchr(szField, '\0', cbField) != nullptr && ValueReadsBack(szField);
}

int NarrowSecretFile(const char *szPath)
{
    // O_NOFOLLOW makes a link at the name fail, and O_NONBLOCK keeps the open from hanging on a
    // FIFO, which the regular-file test then rejects.
    int fd = open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? 0 : -1;
    }
    struct stat st;
    int ret = 0;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Any group or other bit triggers the change: 0644 & 077 is 044, so the mode becomes 0600,
        // while 0600 gives 0 and is left alone. Working on the descriptor keeps check and change
        // on the same file.
        ret = -1;
    } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
        ret = -1;
    }
    close(fd);
    return ret;
}

int64_t ParseInt64(const char *szValue)
{
    return strtoll(szValue, nullptr, 10);
}

uint64_t ParseUint64(const char *szValue)
{
    return strtoull(szValue, nullptr, 10);
}

bool IsYes(const char *szValue)
{
    return szValue != nullptr && strcasecmp(szValue, "yes") == 0;
}

void CopyText(char *szDst, const char *szSrc, size_t cchMax)
{
    // Longer text is cut without notice: "abcdef" with cchMax 3 becomes "abc".
    size_t cch = strnlen(szSrc, cchMax);
    memcpy(szDst, szSrc, cch);
    szDst[cch] = '\0';
}

void ListInit(ISCSI_LIST *pHead)
{
    pHead->next = pHead;
    pHead->prev = pHead;
}

void ListAppend(ISCSI_LIST *pHead, ISCSI_LIST *pLink)
{
    pLink->prev = pHead->prev;
    pLink->next = pHead;
    pHead->prev->next = pLink;
    pHead->prev = pLink;
}

void ListUnlink(ISCSI_LIST *pLink)
{
    pLink->prev->next = pLink->next;
    pLink->next->prev = pLink->prev;
    // Linked to itself, the node can be unlinked again without touching its old neighbours.
    pLink->next = pLink;
    pLink->prev = pLink;
}

void ListFree(ISCSI_LIST *pHead, size_t offLink)
{
    // A zeroed head that never went through ListInit has null links and counts as empty.
    if (pHead->next == nullptr) {
        return;
    }
    while (pHead->next != pHead) {
        ISCSI_LIST *pLink = pHead->next;
        ListUnlink(pLink);
        // The link sits inside the node, so its offset is subtracted to reach the address that was
        // allocated.
        free(reinterpret_cast<char *>(pLink) - offLink);
    }
}

}  // namespace orva::iscsi
