/*
 * Signals the processes whose listing line matches a name, then lists them again and sends SIGKILL
 * to those left. The result is the first listing's count, capped at 256, or -1 when either listing
 * fails.
 */
#include <signal.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "proc_internal.h"

extern "C" int OLIBCProcKill(const char *szName, int fForce)
{
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    int32_t rgPids[256];
    int nFound = OLIBCProcPs(szName, rgPids, 256);
    if (nFound < 0) {
        return -1;
    }
    // OLIBCProcPs counts matches beyond the array but does not store them: for 300 matches only
    // 256 entries are filled.
    if (nFound > 256) {
        nFound = 256;
    }
    for (int i = 0; i < nFound; i++) {
        // A line without a usable pid is stored as 0, and kill(0) would signal the caller's own
        // process group.
        if (rgPids[i] > 0) {
            kill(rgPids[i], fForce ? SIGKILL : SIGTERM);
        }
    }
    // SIGTERM gets 100 ms to take effect before the survivors are listed.
    if (!fForce) {
        usleep(100000);
    }
    int nLeft = OLIBCProcPs(szName, rgPids, 256);
    if (nLeft < 0) {
        return -1;
    }
    for (int i = 0; i < nLeft && i < 256; i++) {
        if (rgPids[i] > 0) {
            kill(rgPids[i], SIGKILL);
        }
    }
    return nFound;
}
