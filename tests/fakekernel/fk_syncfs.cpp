// Faults of syncfs (FK_OP_SYNCFS), matched on the path of the descriptor it
// is given (a folder's with a trailing "/").
#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include "fakekernel_internal.h"

namespace {

int (*s_real_syncfs)(int);

}  // namespace

extern "C" int syncfs(int fd)
{
    if (int err = FkCheckFd(FK_OP_SYNCFS, fd)) {
        errno = err;
        return -1;
    }
    return REAL(syncfs)(fd);
}
