/*
 * Tells from select's result sets whether a pending connect has succeeded; 0 stands for still
 * waiting as well as for failed.
 */
#include <sys/socket.h>

#include "net_internal.h"

extern "C" int NetConnectDone(int fd, fd_set *pReadSet, fd_set *pWriteSet, fd_set *pExceptSet)
{
    (void)pExceptSet;
    // FD_ISSET is defined only for descriptors from 0 to FD_SETSIZE - 1.
    if (fd < 0 || fd >= FD_SETSIZE) {
        return 0;
    }
    if (!((pReadSet != nullptr && FD_ISSET(fd, pReadSet)) || (pWriteSet != nullptr && FD_ISSET(fd, pWriteSet)))) {
        return 0;
    }
    // A failed connect makes the socket ready as well, so the pending socket error decides.
    int err = 0;
    socklen_t cbErr = sizeof(err);
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &cbErr) == 0 && err == 0 ? 1 : 0;
}
