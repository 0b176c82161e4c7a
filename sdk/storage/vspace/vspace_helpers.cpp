/*
 * Gives the status file code its shared helpers: cutting the value out of a line, freeing parsed
 * entries, copying text into a bounded buffer, and opening or checking the file. The last two go
 * through OLIBCFileOwnOpen and report failure through errno.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/ownfile.h"
#include "vspace_internal.h"

namespace orva::vspace {

// The view points into the caller's line and must not outlive it. A line k="a:b" ending in CRLF
// gives a:b. The cuts depend on their order: the closing quote is the last character only once the
// line end is gone.
std::optional<std::string_view> LineValue(std::string_view line)
{
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view v = line.substr(eq + 1);
    if (!v.empty() && v.front() == '"') {
        v.remove_prefix(1);
    }
    if (!v.empty() && v.back() == '\n') {
        v.remove_suffix(1);
    }
    if (!v.empty() && v.back() == '\r') {
        v.remove_suffix(1);
    }
    if (!v.empty() && v.back() == '"') {
        v.remove_suffix(1);
    }
    return v;
}

void EntryListFree(VSPACE_LAYER_ENTRY *pList)
{
    while (pList != nullptr) {
        VSPACE_LAYER_ENTRY *pNext = pList->pNext;
        free(pList->szName);
        free(pList->szValue);
        free(pList);
        pList = pNext;
    }
}

// cbOut must be at least 1. A buffer of 8 bytes takes 7 characters and the terminator; 8
// characters are refused.
int CopyOut(const char *szText, char *szOut, int cbOut)
{
    size_t cch = strlen(szText);
    if (cch >= static_cast<size_t>(cbOut)) {
        szOut[0] = '\0';
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    memcpy(szOut, szText, cch + 1);
    return 0;
}

FILE *StatusOpen(const char *szFile, const char *szMode)
{
    int flags;
    switch (szMode[0]) {
    case 'r':
        flags = 0;
        break;
    case 'w':
        // fdopen neither creates nor truncates a file, so the mode's effect has to come from these
        // flags.
        flags = O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    bool fPlus = strchr(szMode, '+') != nullptr;
    flags |= fPlus ? O_RDWR : (szMode[0] == 'r' ? O_RDONLY : O_WRONLY);
    // Only root's own file under the "/tmp" name, also for reading: a link,
    // a FIFO (whose open would wait for ever) or another user's file there is
    // refused.
    int fd = OLIBCFileOwnOpen(szFile, flags, 0644);
    if (fd < 0) {
        return nullptr;
    }
    FILE *fp = fdopen(fd, szMode);
    if (fp == nullptr) {
        // close may overwrite errno, and callers read the reason from it.
        int err = errno;
        close(fd);
        errno = err;
    }
    return fp;
}

int StatusFileCheck(int flags)
{
    // O_NONBLOCK keeps the open from waiting if the name is a FIFO.
    const int fd = OLIBCFileOwnOpen(ORVA_VSPACE_LAYER_STATUS_FILE, O_RDONLY | O_NONBLOCK | flags, 0644);
    if (fd < 0) {
        return -1;
    }
    close(fd);
    return 0;
}

}  // namespace orva::vspace
