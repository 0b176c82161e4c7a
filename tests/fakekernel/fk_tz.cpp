// settimeofday stands in for the kernel: the kernel's zone is the host's, so
// the call is only recorded (fk_tz_state.h).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/time.h>

#include "fakekernel_internal.h"
#include "fk_tz_state.h"

// Appends one line per call to the record, then takes its answer from the errno file, so a refused
// call is recorded too. That file is opened anew each time, so its content can change between
// calls.
extern "C" int settimeofday(const struct timeval *ptv, const struct timezone *ptz)
{
    char szRec[64];
    // A null zone is written like a zone of zeros: no time with 60 minutes east gives "0 -60 0\n",
    // n = 8.
    int n = snprintf(szRec, sizeof(szRec), "%d %d %d\n", ptv != nullptr ? 1 : 0,
                     ptz != nullptr ? ptz->tz_minuteswest : 0, ptz != nullptr ? ptz->tz_dsttime : 0);
    const int fd = static_cast<int>(FkRealSyscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(FK_TZ_RECORD_PATH),
                                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644, 0, 0));
    if (fd >= 0) {
        FkRealSyscall(SYS_write, fd, reinterpret_cast<long>(szRec), n, 0, 0, 0);
        FkRealSyscall(SYS_close, fd, 0, 0, 0, 0, 0);
    }
    const int fdErr = static_cast<int>(FkRealSyscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(FK_TZ_ERRNO_PATH),
                                                     O_RDONLY | O_CLOEXEC, 0, 0, 0));
    if (fdErr >= 0) {
        // Zeroed and read one byte short, so atoi finds a terminator; empty or non-numeric text
        // gives 0, which means success.
        char szErr[16] = {0};
        FkRealSyscall(SYS_read, fdErr, reinterpret_cast<long>(szErr), sizeof(szErr) - 1, 0, 0, 0);
        FkRealSyscall(SYS_close, fdErr, 0, 0, 0, 0, 0);
        int err = atoi(szErr);
        if (err > 0) {
            errno = err;
            return -1;
        }
    }
    return 0;
}
