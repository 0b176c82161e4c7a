#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "index_internal.h"
#include "orva/errcheck.h"

namespace {
// Scan states: at a line's start, after its "R", after its "R:", elsewhere.
enum { kStart = 0, kR = 1, kRColon = 2, kOther = 3 };
}  // namespace

int FIndexIScanFullIndex(const char *pData, size_t cb, int *pState)
{
    int state = *pState;
    for (size_t i = 0; i < cb; i++) {
        const char c = pData[i];
        if (c == '\n') {
            if (state == kRColon) {
                *pState = kStart;
                return 1;
            }
            state = kStart;
            continue;
        }
        if (state == kStart && (c == 'R' || c == 'r')) {
            state = kR;
        } else if (state == kR && c == ':') {
            state = kRColon;
        } else {
            state = kOther;
        }
    }
    *pState = state;
    return 0;
}

int FIndexIScanEnd(int state)
{
    return state == kRColon ? 1 : 0;
}

int FIndexQueueHasFullIndex(const char *szFile)
{
    // Anyone may put anything at these names: never follow a link, never
    // block on a FIFO, and read a file only as long as it was at the start
    // (a FIFO kept fed, or a file kept growing, would hold the reader).
    int fd = open(szFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return 0;
    }
    struct stat st;
    const int err = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (err != 0) {
        ORVA_LOG("Failed to open %s (%s).", szFile, strerror(err));
        close(fd);
        return 0;
    }
    char rgBuf[65536];
    int state = kStart;
    int found = 0;
    off_t left = st.st_size;
    off_t pos = 0;
    for (;;) {
        // A hole reads as NULs, which end no line and start none: skipped,
        // so a sparse file of any size costs its data alone.
        const off_t data = left > 0 ? lseek(fd, pos, SEEK_DATA) : pos;
        if (data != pos && (data >= 0 || errno == ENXIO)) {
            state = kOther;
            const off_t next = data >= 0 && data < pos + left ? data : pos + left;
            left -= next - pos;
            pos = next;
            if (lseek(fd, pos, SEEK_SET) != pos) {
                break;
            }
            continue;
        }
        const size_t cb = left < static_cast<off_t>(sizeof(rgBuf)) ? static_cast<size_t>(left) : sizeof(rgBuf);
        ssize_t n = cb == 0 ? 0 : read(fd, rgBuf, cb);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            found = n == 0 ? FIndexIScanEnd(state) : 0;
            break;
        }
        left -= n;
        pos += n;
        if (FIndexIScanFullIndex(rgBuf, static_cast<size_t>(n), &state)) {
            found = 1;
            break;
        }
    }
    close(fd);
    return found;
}
