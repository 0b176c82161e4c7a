/*
 * Forks, runs the function in the child and lets the caller return at once.
 */
#include <errno.h>
#include <syslog.h>
#include <unistd.h>

#include "mail_internal.h"
#include "orva/lock.h"
#include "orva/proc.h"

void orva::mail::InBackground(const std::function<void()> &fn, const char *szSrc, int line)
{
    const int ret = OLIBCProcForkNoWaitChild();
    if (ret < 0) {
        syslog(LOG_ERR, "%s:%d Failed to fork(). errno=[%d/%m]", szSrc, line, errno);
        return;
    }
    if (ret > 0) {
        return;
    }
    // The background process: the caller's named locks stay the caller's.
    OLIBCFileLockCloseAll();
    fn();
    // _exit runs no exit handlers and flushes no stdio buffers, so output the parent had pending
    // is not written twice.
    _exit(0);
}
