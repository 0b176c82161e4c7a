#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "index_internal.h"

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
    // The daemon may hand us anything it left there: never follow a link,
    // never block on a FIFO.
    int fd = open(szFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return 0;
    }
    char rgBuf[65536];
    int state = kStart;
    int found = 0;
    for (;;) {
        ssize_t n = read(fd, rgBuf, sizeof(rgBuf));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            found = n == 0 ? FIndexIScanEnd(state) : 0;
            break;
        }
        if (FIndexIScanFullIndex(rgBuf, static_cast<size_t>(n), &state)) {
            found = 1;
            break;
        }
    }
    close(fd);
    return found;
}
